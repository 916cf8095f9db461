// The ribbon's font, label and tooltip texts, hover frame and SVG pictures.

#include "RibbonLook.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <map>
#include <memory>

QFont RibbonFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(12);
    return font;
}

QString StripMnemonic(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

QString TooltipHtml(const QString& title, const QString& description)
{
    const QString plainTitle = StripMnemonic(title).trimmed();
    if (plainTitle.isEmpty() && description.trimmed().isEmpty())
        return {};
    QString html = QStringLiteral("<p style='white-space:pre'><b>%1</b></p>").arg(plainTitle.toHtmlEscaped());
    if (!description.trimmed().isEmpty())
        html += QStringLiteral("<p>%1</p>").arg(description.trimmed().toHtmlEscaped());
    return html;
}

// A large button's label on one or two lines: a label with spaces is broken at the
// space that gives the narrowest button.
QStringList SplitLabel(const QString& label, const QFontMetrics& metrics)
{
    const QString text = label.trimmed();
    QStringList best{text};
    int bestWidth = -1;
    for (qsizetype i = text.indexOf(u' '); i >= 0; i = text.indexOf(u' ', i + 1)) {
        const QString first = text.left(i).trimmed();
        const QString second = text.mid(i + 1).trimmed();
        if (first.isEmpty() || second.isEmpty())
            continue;
        const int width = std::max(metrics.horizontalAdvance(StripMnemonic(first)),
                                   metrics.horizontalAdvance(StripMnemonic(second)));
        if (bestWidth < 0 || width < bestWidth) {
            bestWidth = width;
            best = QStringList{first, second};
        }
    }
    return best;
}


void DrawHoverFrame(QPainter& painter, const QRect& rect, bool pressed)
{
    painter.setPen(pressed ? kPressedLine : kHoverLine);
    painter.setBrush(pressed ? kPressedFill : kHoverFill);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

namespace {

// An SVG picture drawn at a size when that size is first asked for (a ribbon shows a few of
// its pictures at one size; drawing every one at every size held up the start); the sizes it
// was made for are the ones it offers. Other modes are the style's, from the normal one.
class TSvgIconEngine : public QIconEngine {
public:
    TSvgIconEngine(std::shared_ptr<QSvgRenderer> renderer, QList<QSize> sizes)
        : FRenderer(std::move(renderer)), FSizes(std::move(sizes))
    {
    }
    QIconEngine* clone() const override { return new TSvgIconEngine(FRenderer, FSizes); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return FSizes; }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        const auto key = std::pair(side, int(mode));
        if (const auto it = FDrawn.find(key); it != FDrawn.end())
            return it->second;
        QPixmap drawn;
        if (mode == QIcon::Normal || mode == QIcon::Active) {
            drawn = QPixmap(side, side);
            drawn.fill(Qt::transparent);
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::Antialiasing);
            FRenderer->render(&painter, QRectF(0, 0, side, side));
        } else {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            drawn = QApplication::style()->generatedIconPixmap(mode, pixmap(size, QIcon::Normal, state), &option);
        }
        FDrawn.emplace(key, drawn);
        return drawn;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }

private:
    std::shared_ptr<QSvgRenderer> FRenderer;
    QList<QSize> FSizes;
    std::map<std::pair<int, int>, QPixmap> FDrawn;
};

} // namespace

QIcon LoadSvgIcon(const QString& path, std::initializer_list<int> sizes)
{
    auto renderer = std::make_shared<QSvgRenderer>(path);
    if (!renderer->isValid())
        return {};
    QList<QSize> offered;
    for (int size : sizes)
        offered << QSize(size, size);
    return QIcon(new TSvgIconEngine(std::move(renderer), std::move(offered))); // the icon owns it
}
