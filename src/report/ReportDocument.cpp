/*
 * Collects report blocks in the order they are added and renders them two ways: htmlBody turns
 * each block into escaped HTML, and plainText turns it into lines for the clipboard. Every block
 * packs into the same Block record. The text of a heading or paragraph, and a figure's alt text
 * and caption, all sit in rows[0], while the level field holds either the heading level or the
 * figure width. The add methods and the two renderers must agree on that packing.
 */
#include "report/ReportDocument.h"

namespace {

const char kTableStart[] = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"5\" style=\"border-collapse:collapse\">";

// Builds one bordered table. Row 0 gets th cells and later rows get td, with each cell
// HTML-escaped. An empty rows vector still yields the opening and closing table tags with nothing
// between them.
QString htmlTable(const QVector<QStringList> &rows)
{
    QString html = QString::fromLatin1(kTableStart);
    for (int r = 0; r < rows.size(); ++r) {
        const QString cell = r == 0 ? QStringLiteral("th") : QStringLiteral("td");
        html += QStringLiteral("<tr>");
        for (const QString &text : rows[r])
            html += QStringLiteral("<%1>%2</%1>").arg(cell, text.toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

} // namespace

void ReportDocument::heading(int level, const QString &text)
{
    // Braced fields follow Block's declaration order (kind, level, height, rows, png), so the text
    // becomes the single cell of rows[0].
    m_blocks.push_back({Kind::Heading, level, 0, {{text}}, {}});
}

void ReportDocument::paragraph(const QString &text)
{
    m_blocks.push_back({Kind::Paragraph, 0, 0, {{text}}, {}});
}

void ReportDocument::table(const QVector<QStringList> &rows)
{
    m_blocks.push_back({Kind::Table, 0, 0, rows, {}});
}

void ReportDocument::figure(const QByteArray &png, int width, int height, const QString &alt, const QString &caption)
{
    // The width goes into the level slot and the caption into rows[0][1]; htmlBody reads both back
    // from exactly those slots.
    m_blocks.push_back({Kind::Figure, width, height, {{alt, caption}}, png});
}

QString ReportDocument::htmlBody() const
{
    QString html;
    for (const Block &block : m_blocks) {
        switch (block.kind) {
        case Kind::Heading:
            html += QStringLiteral("<h%1>%2</h%1>").arg(block.level).arg(block.rows[0][0].toHtmlEscaped());
            break;
        case Kind::Paragraph:
            html += QStringLiteral("<p>%1</p>").arg(block.rows[0][0].toHtmlEscaped());
            break;
        case Kind::Table:
            html += htmlTable(block.rows);
            break;
        case Kind::Figure:
            // The PNG bytes are base64-encoded into a data URI, so the image travels inside the
            // HTML with no separate file.
            html += QStringLiteral("<p><img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\" alt=\"%4\"><br>%5</p>")
                        .arg(QString::fromLatin1(block.png.toBase64()))
                        .arg(block.level)
                        .arg(block.height)
                        .arg(block.rows[0][0].toHtmlEscaped(), block.rows[0][1].toHtmlEscaped());
            break;
        }
    }
    return html;
}

QString ReportDocument::plainText() const
{
    QString text;
    for (const Block &block : m_blocks) {
        switch (block.kind) {
        case Kind::Heading:
            // A heading opens with a blank line to separate it from the previous block; when the
            // report begins with a heading, the leftover leading newline is stripped before
            // returning.
            text += QStringLiteral("\n") + block.rows[0][0] + QStringLiteral("\n");
            break;
        case Kind::Paragraph:
            text += block.rows[0][0] + QStringLiteral("\n");
            break;
        case Kind::Table:
            for (const QStringList &row : block.rows)
                text += row.join(QLatin1Char('\t')) + QStringLiteral("\n");
            break;
        case Kind::Figure:
            text += QStringLiteral("[Figure: %1]\n").arg(block.rows[0][0]);
            break;
        }
    }
    if (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    return text;
}
