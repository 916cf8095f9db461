#pragma once
// Which columns of a report are read as the server's own text: on PostgreSQL its plain
// dates, times and time stamps. psqlODBC receives every value as text and, asked for text,
// parses a date or time into its structure and prints it again: an era BC is lost, infinity
// becomes "0000-00-00", a year past 9999 its first four digits, and every such cell costs a
// parse and a print. Cast to varchar by the server, the value comes through as it was sent.

#include "reports/RepositoryUnit.h"

#include <vector>

class TQuery;
class TSqlDataManager;

// The kinds of the columns of an opened statement to read as text, by position (ftUnknown
// for the others): date, time and time stamp without zone. psqlODBC gives a time stamp with
// zone converted to the session's zone and without it, a time with zone as text already.
std::vector<TFieldType> ServerTextKinds(const TQuery& described);
// The columns of `def` described on `manager`'s connection now and set on `repository`,
// when its engine needs it and they are not known yet. Throws EDatabaseError.
void LearnServerTextColumns(TSqlDataManager& manager, const TRepository& repository, const TReportDef& def);
