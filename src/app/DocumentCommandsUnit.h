#pragma once
// The ribbon's commands for working papers, a group of the tools tab beside the export
// commands: the active window's rows as a PDF document, and printed.

#include "app/ribbon/UIRibbonUnit.h"

enum : int {
    CmdDocumentsGroup = 800,
    CmdExportPdf = 801,
    CmdPrint = 802,
};

TUIRibbonAddedGroup DocumentsGroup();
