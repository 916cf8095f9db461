// The journal's window (see JournalFormUnit.h).
#include "JournalFormUnit.h"

#include "evidence/JournalUnit.h"

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Turns the four actions the journal writes into the words shown in the action column; any other
// action is shown exactly as the entry holds it.
QString ActionWords(const QString& action)
{
    if (action == u"connect")
        return QStringLiteral("Връзка");
    if (action == u"run")
        return QStringLiteral("Справка");
    if (action == u"export")
        return QStringLiteral("Износ");
    if (action == u"bundle")
        return QStringLiteral("Пакет");
    return action;
}

// What the entry is of: the window's title, the report's or check's key, the folder.
QString WhatOf(const QJsonObject& o)
{
    // The first of these keys an entry holds wins, in this order, so an entry with both "title"
    // and "report" shows its title.
    for (const char* key : {"title", "check", "report", "folder"})
        if (o.contains(QLatin1String(key)))
            return o.value(QLatin1String(key)).toString();
    // Connection entries hold none of the keys above, so they are shown as the engine and the
    // database joined by a middle dot.
    if (o.value(QStringLiteral("action")).toString() == u"connect")
        return QStringLiteral("%1 · %2").arg(o.value(QStringLiteral("dbms")).toString(),
                                            o.value(QStringLiteral("database")).toString());
    return {};
}

QStandardItem* Item(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Every cell is read-only and repeats its text as its tooltip, because Reload caps each column
    // at 420 pixels and long values such as a path or a SHA-256 get cut off.
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setTextAlignment(align);
    item->setToolTip(text);
    return item;
}

} // namespace

// Lays out the chain label and the reload button above the table, wires both the button and F5 to
// Reload, then reads once so the window opens already filled.
TJournalForm::TJournalForm(QWidget* parent, QString path) : QWidget(parent), FPath(std::move(path))
{
    setWindowTitle(QStringLiteral("Дневник"));
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    ChainLabel = new QLabel(this);
    ChainLabel->setObjectName(QStringLiteral("JournalChain"));
    ChainLabel->setWordWrap(true);
    ChainLabel->setTextFormat(Qt::PlainText);
    ReloadButton = new QPushButton(QStringLiteral("Обнови"), this);
    ReloadButton->setToolTip(QStringLiteral("Чете дневника отново (F5)"));
    top->addWidget(ChainLabel, 1);
    top->addWidget(ReloadButton);
    root->addLayout(top);
    // The column count comes from colCount, and the header labels must stay in the enum's order
    // for the colX indexes to match.
    Model = new QStandardItemModel(0, colCount, this);
    Model->setHorizontalHeaderLabels({QStringLiteral("Време"), QStringLiteral("Действие"), QStringLiteral("Програма"),
                                      QStringLiteral("Източник"), QStringLiteral("Какво"), QStringLiteral("Филтри"),
                                      QStringLiteral("Записи"), QStringLiteral("Файл"), QStringLiteral("SHA-256")});
    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("JournalTable"));
    Table->setModel(Model);
    Table->setAlternatingRowColors(true);
    Table->setWordWrap(false);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    Table->horizontalHeader()->setStretchLastSection(true);
    root->addWidget(Table, 1);
    connect(ReloadButton, &QPushButton::clicked, this, [this] { Reload(); });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Limits F5 to this window and its children, so it reloads only while the focus is inside the
    // journal window.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { Reload(); });
    Reload();
}

void TJournalForm::Reload()
{
    // Each reload replaces the rows instead of adding to them.
    Model->removeRows(0, Model->rowCount());
    QFile file(FPath);
    // A journal that cannot be opened is shown as one with no entries yet; the problems are
    // cleared so Problems() does not keep the list from an earlier reading.
    if (!file.open(QIODevice::ReadOnly)) {
        FProblems.clear();
        ChainLabel->setText(QStringLiteral("Дневникът още няма записи (%1).").arg(FPath));
        return;
    }
    const QLocale bg(QLocale::Bulgarian);
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        // A line that is not a JSON object gives an empty object. Its row is still added, marked
        // "(неразчетен ред)", so row N matches the journal's line N that VerifyJournal reports.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Append writes the time in UTC with milliseconds; it is shown here in local time, and an
        // unparsable time leaves the cell empty.
        const QDateTime time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        QStringList filters;
        for (const QJsonValue& v : o.value(QStringLiteral("filters")).toArray())
            filters << v.toString();
        // An absent "records" leaves the cell empty instead of showing 0. A present one goes
        // through double to qint64 and gets Bulgarian digit grouping.
        const QJsonValue records = o.value(QStringLiteral("records"));
        const QList<QStandardItem*> row{
            Item(time.isValid() ? time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString()),
            Item(o.isEmpty() ? QStringLiteral("(неразчетен ред)") : ActionWords(o.value(QStringLiteral("action")).toString())),
            Item(o.value(QStringLiteral("program")).toString()),
            Item(o.value(QStringLiteral("data_source")).toString()),
            Item(WhatOf(o)),
            Item(filters.join(QStringLiteral("; "))),
            Item(records.isUndefined() ? QString() : bg.toString(qint64(records.toDouble())),
                 Qt::AlignRight | Qt::AlignVCenter),
            Item(o.value(QStringLiteral("file")).toString()),
            Item(o.value(o.contains(QStringLiteral("manifest_sha256")) ? QStringLiteral("manifest_sha256")
                                                                        : QStringLiteral("sha256"))
                     .toString()),
        };
        Model->appendRow(row);
    }
    // VerifyJournal opens and reads the file again on its own, so the table and the chain's
    // verdict come from two separate readings.
    FProblems = VerifyJournal(FPath);
    const QString count = bg.toString(Model->rowCount());
    ChainLabel->setText(FProblems.isEmpty()
                            ? QStringLiteral("%1 записа; всеки следва предишния: дневникът е цял. (%2)").arg(count, FPath)
                            : QStringLiteral("Веригата е прекъсната: %1 (%2)").arg(FProblems.join(QStringLiteral("; ")), FPath));
    QPalette p = ChainLabel->palette();
    // Red only while the chain is broken; otherwise the window's own text colour is set back, so a
    // red from an earlier reload does not stay.
    p.setColor(QPalette::WindowText, FProblems.isEmpty() ? palette().color(QPalette::WindowText) : QColor(0xc0, 0x20, 0x20));
    ChainLabel->setPalette(p);
    Table->resizeColumnsToContents();
    // Columns are first fitted to their contents, then any column wider than 420 pixels is cut
    // down to 420.
    for (int c = 0; c < colCount; ++c)
        Table->setColumnWidth(c, std::min(Table->columnWidth(c), 420));
    // The newest entries are at the end of the file, so the view opens at the bottom.
    Table->scrollToBottom();
}
