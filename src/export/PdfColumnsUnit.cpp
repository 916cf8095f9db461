// Fitting a PDF export's columns to the page (see PdfColumnsUnit.h).
#include "PdfColumnsUnit.h"

#include <algorithm>
#include <numeric>

TPdfColumnsFit FitPdfColumns(const std::vector<double>& natural, double available, double baseSize, double floorSize,
                             double minWidth)
{
    TPdfColumnsFit fit;
    fit.Wraps.assign(natural.size(), false);
    const double total = std::accumulate(natural.begin(), natural.end(), 0.0);
    if (natural.empty() || total <= 0) {
        fit.FontSize = baseSize;
        fit.Widths.assign(natural.size(), natural.empty() ? 0 : available / double(natural.size()));
        return fit;
    }
    // One line a row, in the largest size that fits (no larger than the base).
    const double size = std::min(baseSize, baseSize * available / total);
    if (size >= floorSize) {
        fit.FontSize = size;
        for (double w : natural)
            fit.Widths.push_back(w * size / baseSize);
        return fit;
    }
    // At the floor the columns are still too wide together: the widest are narrowed to a common
    // width (the largest that makes the row fit) and wrap.
    fit.FontSize = floorSize;
    std::vector<double> wanted;
    for (double w : natural)
        wanted.push_back(std::max(minWidth, w * floorSize / baseSize));
    std::vector<double> sorted = wanted;
    std::sort(sorted.begin(), sorted.end());
    double cap = minWidth;
    double below = 0; // the sum of the columns narrower than the cap being tried
    for (size_t i = 0; i < sorted.size(); ++i) {
        const double rest = double(sorted.size() - i);
        const double candidate = (available - below) / rest; // the common width of the rest
        if (candidate <= sorted[i]) {
            cap = std::max(minWidth, candidate);
            break;
        }
        below += sorted[i];
        cap = sorted[i];
    }
    for (size_t i = 0; i < wanted.size(); ++i) {
        fit.Widths.push_back(std::min(wanted[i], cap));
        fit.Wraps[i] = wanted[i] > cap;
    }
    return fit;
}
