#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// A report as a list of blocks (headings, paragraphs, tables, figures) that renders both as one
// self-contained HTML page and as plain text for the clipboard.
class ReportDocument
{
public:
    void heading(int level, const QString &text);
    void paragraph(const QString &text);
    // The first row is the header row.
    void table(const QVector<QStringList> &rows);
    // A PNG image embedded as a data URI, with its size in pixels, a text alternative and a caption.
    void figure(const QByteArray &png, int width, int height, const QString &alt, const QString &caption);

    // The blocks inside `<body>`; every text is escaped.
    QString htmlBody() const;
    // Headings and paragraphs as lines, table rows as tab-separated cells, figures as "[Figure: alt]".
    QString plainText() const;

private:
    enum class Kind { Heading, Paragraph, Table, Figure };
    struct Block {
        Kind kind;
        int level = 0;              // heading level; figure width
        int height = 0;             // figure height
        QVector<QStringList> rows;  // table rows; a heading, paragraph or figure keeps its texts in rows[0]
        QByteArray png;
    };
    QVector<Block> m_blocks;
};
