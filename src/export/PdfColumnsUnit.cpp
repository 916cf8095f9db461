// Fitting a PDF export's columns to the page (see PdfColumnsUnit.h).
#include "PdfColumnsUnit.h"

#include <algorithm>
#include <numeric>

TPdfColumnsFit FitPdfColumns(const std::vector<double>& natural, double available, double baseSize, double floorSize,
                             double minWidth, const std::vector<double>& words, double padding)
{
    TPdfColumnsFit fit;
    fit.Wraps.assign(natural.size(), false);
    const double total = std::accumulate(natural.begin(), natural.end(), 0.0);
    const double forTexts = available - padding * double(natural.size()); // the padding does not scale
    if (natural.empty() || total <= 0) {
        fit.FontSize = baseSize;
        fit.Widths.assign(natural.size(), natural.empty() ? 0 : available / double(natural.size()));
        return fit;
    }
    // One line a row, in the largest size that fits (no larger than the base).
    const double size = std::min(baseSize, baseSize * forTexts / total);
    if (size >= floorSize) {
        fit.FontSize = size;
        for (double w : natural)
            fit.Widths.push_back(w * size / baseSize + padding);
        return fit;
    }
    // At the floor the columns are still too wide together: the widest are narrowed to a common
    // width (the largest that makes the row fit) and wrap, though none below its longest word
    // while the longest words fit side by side.
    fit.FontSize = floorSize;
    const double scale = floorSize / baseSize;
    std::vector<double> wanted, least;
    for (size_t i = 0; i < natural.size(); ++i) {
        wanted.push_back(std::max(minWidth, natural[i] * scale + padding));
        least.push_back(std::min(wanted[i], std::max(minWidth, i < words.size() ? words[i] * scale + padding : 0)));
    }
    if (std::accumulate(least.begin(), least.end(), 0.0) > available)
        for (size_t i = 0; i < least.size(); ++i)
            least[i] = std::min(wanted[i], minWidth);
    const auto widthAt = [&](size_t i, double cap) { return std::max(least[i], std::min(wanted[i], cap)); };
    const auto totalAt = [&](double cap) {
        double sum = 0;
        for (size_t i = 0; i < wanted.size(); ++i)
            sum += widthAt(i, cap);
        return sum;
    };
    // The total grows with the cap: the largest cap whose row fits.
    double lo = 0, hi = *std::max_element(wanted.begin(), wanted.end());
    for (int step = 0; step < 100 && hi - lo > 1e-9; ++step) {
        const double mid = (lo + hi) / 2;
        (totalAt(mid) <= available ? lo : hi) = mid;
    }
    for (size_t i = 0; i < wanted.size(); ++i) {
        fit.Widths.push_back(widthAt(i, lo));
        fit.Wraps[i] = fit.Widths[i] < wanted[i] - 1e-9;
    }
    return fit;
}
