#pragma once
// How the columns of a PDF export share the width of an A4 page: each at the width its widest
// text needs, on one line, in the largest font size from the base down to a floor that lets
// them all fit; where even the floor does not, the widest columns are narrowed to a common
// width and their texts wrap, at their spaces where the longest words allow. Nothing is ever
// cut.

#include <vector>

struct TPdfColumnsFit {
    double FontSize = 0;         // points
    std::vector<double> Widths;  // points, adding up to the width given (or less)
    std::vector<bool> Wraps;     // a column whose texts may take more than one line
};

// `natural`: each column's widest text (its caption included) at `baseSize`; `available`: the
// page's width between its margins; a column is its text and `padding`, which does not scale
// with the font size as the texts do. A column is never narrower than `minWidth`, nor than its
// longest word (`words`, measured as `natural`) while all the longest words fit side by side; a
// text wider than its column breaks inside its words.
TPdfColumnsFit FitPdfColumns(const std::vector<double>& natural, double available, double baseSize, double floorSize,
                             double minWidth, const std::vector<double>& words = {}, double padding = 0);
