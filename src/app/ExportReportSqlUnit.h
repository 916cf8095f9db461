#pragma once
// The statement an export of a whole report runs on PostgreSQL: its plain dates, times and
// time stamps read as the server's own text. psqlODBC receives every value as text; asked
// for text, it parses a date or time into its structure and prints it again, for every
// cell (about a fifth of the exporter's processor time on the sales summary). A value cast
// to varchar by the server comes through as it was sent.

#include "app/ExportRunUnit.h"

// On PostgreSQL, for a whole result (no page): asks the server for the types of the
// report's columns and, when a column is a date, a time or a time stamp without zone,
// replaces job.Sql with the report's statement reading those as text and sets
// job.ComputedTypes to their kinds. Anything else (another engine, a page, no such column,
// a type of the database's own) leaves the job as it is.
void ReadPlainTemporalsAsServerText(TSqlDataManager& manager, const TRepository& repository, TReportKind kind,
                                    TExportJob& job);
