// Turns the help sources (Markdown, one file per document) into the PDF
// documents the program's help opens: "<name>.md" becomes "<out>/<name>.pdf".
// Runs at build time on Qt's offscreen platform, so no display is needed.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

namespace {

// The first "# " line is the document's title.
QString TitleOf(const QString& markdown) {
    for (const QString& line : markdown.split('\n'))
        if (line.startsWith("# ")) return line.mid(2).trimmed();
    return {};
}

bool Render(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "docgen: cannot read %s\n", qPrintable(source));
        return false;
    }
    const QString markdown = QString::fromUtf8(in.readAll());
    if (markdown.trimmed().isEmpty()) {
        std::fprintf(stderr, "docgen: %s is empty\n", qPrintable(source));
        return false;
    }

    QPdfWriter pdf(target);
    pdf.setTitle(TitleOf(markdown));
    pdf.setCreator("Kestrel Scope");
    pdf.setResolution(300);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                  QPageLayout::Millimeter));

    QTextDocument doc;
    doc.setDefaultFont(QFont("Liberation Sans", 11));
    doc.setDefaultStyleSheet("h1 { font-size: 18pt; } h2 { font-size: 14pt; }");
    doc.setMarkdown(markdown);
    doc.print(&pdf);
    // QPdfWriter reports no write error of its own: check that a PDF was written.
    QFile out(target);
    if (!out.open(QIODevice::ReadOnly) || !out.read(5).startsWith("%PDF-")) {
        std::fprintf(stderr, "docgen: cannot write %s\n", qPrintable(target));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: docgen OUTPUT-FOLDER SOURCE.md...\n");
        return 2;
    }
    const QString outFolder = QString::fromLocal8Bit(argv[1]);
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const QString source = QString::fromLocal8Bit(argv[i]);
        const QString target = outFolder + "/" + QFileInfo(source).completeBaseName() + ".pdf";
        if (!Render(source, target)) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
