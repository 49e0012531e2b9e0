#pragma once
// The settings of the report exporters, as plain data that a data module can hold and
// the preview and ReportExport.h use. The defaults are the settings this suite's
// modules ship with.
//
// Every file is written to a temporary file beside the target, checked whole and only
// then renamed over it: an export never leaves half a file, and an existing file is
// replaced only by a complete one (ReportExport.h).
// Settings that a format has no use for are kept and ignored, as noted below.
#include <QString>

namespace zafiro::report {

struct TExportCommon {
    // Streams pages and rows to disk instead of holding the whole file in memory
    // (XLSX: the writer's constant-memory mode; PDF and text always stream).
    bool FileCache = true;
    // The preview shows a progress window while it exports; exports without a window
    // (batch mode) show none.
    bool ShowProgress = true;
    // The preview asks before replacing an existing file; false replaces it silently.
    bool OverwritePrompt = false;
    // Only the data rows, without the page header and footer facts (XLSX and text; a
    // PDF always holds whole pages).
    bool DataOnly = false;
};

struct TPdfPermissions {
    bool Print = true;
    bool Modify = true;
    bool Copy = true;
    bool Annotate = true;
};

// How a PDF viewer opens the file. The PDF carries no viewer preferences of its own, so
// viewers use theirs, which are these defaults; other values are ignored.
struct TPdfViewerOptions {
    bool ShowToolbar = true;
    bool ShowMenubar = true;
    bool ShowWindowUI = true;
    bool FitWindow = false;
    bool CenterWindow = false;
    bool PrintScaling = false;
};

struct TPdfExportSettings : TExportCommon {
    // Text stays text (selectable, searchable); pictures keep their pixels.
    bool PrintOptimized = false; // ignored: pages are vector text already
    bool Outline = false;        // no outline is written
    bool Background = false;     // no page background is painted
    bool HtmlTags = true;        // markup prints as laid out (bold runs); false is ignored
    int Quality = 95;            // ignored: pictures are stored as the PDF writer chooses
    bool Transparency = false;   // pictures are painted opaque
    // The PDF is not encrypted, so every permission holds; asking to withhold one fails
    // the export (EInOutError) rather than promise what the file does not enforce.
    TPdfPermissions Permissions;
    TPdfViewerOptions Viewer;
    bool PdfA = false;           // PDF/A-1b instead of PDF 1.4
    int Resolution = 1200;       // dots per inch of the PDF's coordinate grid
};

struct TXlsxExportSettings : TExportCommon {
    int ChunkSize = 0;         // ignored: every row goes to one sheet
    bool PicturesAsPng = true; // header pictures are placed as PNG; false leaves them out
};

struct TTextExportSettings : TExportCommon {
    bool Frames = false;             // ignored: no frames are drawn
    bool EmptyLines = false;         // true keeps rows whose text is empty
    bool OemCodePage = false;        // ignored: the text is always UTF-8
    bool DeleteEmptyColumns = true;  // trailing blanks of every line are removed
};

// The preview's quick export: one click, no questions, a PDF named after the report and
// the moment ("Reporte-20240305-143015.pdf") in Folder (empty: the user's documents
// folder, else the home folder).
struct TQuickExportSettings {
    QString Folder;
    QString BaseName = QStringLiteral("Reporte");
};

struct TExportSettings {
    TPdfExportSettings Pdf;
    TXlsxExportSettings Xlsx;
    TTextExportSettings Text;
};

// The settings the preview window exports with; process-wide, user-interface thread.
// A module's data module may replace them with those of its export components.
TExportSettings& DefaultExportSettings();
// The preview's quick export; process-wide, user-interface thread.
TQuickExportSettings& QuickExportSettings();

} // namespace zafiro::report
