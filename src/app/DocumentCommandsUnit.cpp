// The working papers' group of the tools tab (see DocumentCommandsUnit.h).
#include "DocumentCommandsUnit.h"

// Builds the ribbon group for the two document commands, using the ids 800–802 declared beside it.
// Each command carries its id and its name as text. The two buttons also carry a label, a tooltip
// title, a description and an icon file.
TUIRibbonAddedGroup DocumentsGroup()
{
    // The group's own command comes first, then the braced list of its commands in display order
    // (PDF before print), then the trailing 0 as it stands.
    return TUIRibbonAddedGroup{
        TUIRibbonAddedCommand{CmdDocumentsGroup, QStringLiteral("CmdDocumentsGroup"), QStringLiteral("Документи")},
        {TUIRibbonAddedCommand{CmdExportPdf, QStringLiteral("CmdExportPdf"), QStringLiteral("PDF"),
                               QStringLiteral("Износ в PDF"),
                               QStringLiteral("Всички редове на справката като PDF документ: страници A4 с "
                                              "заглавието, условията, часа и потребителя"),
                               QStringLiteral("export-pdf.svg")},
         TUIRibbonAddedCommand{CmdPrint, QStringLiteral("CmdPrint"), QStringLiteral("Печат"),
                               QStringLiteral("Печат"),
                               QStringLiteral("Всички редове на справката на принтер, със същите страници като PDF"),
                               QStringLiteral("print.svg")}},
        0};
}
