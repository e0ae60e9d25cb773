#pragma once

// Reading a model report back in tests: its strict HTML check, its embedded pictures and its table rows.

#include "report/ui/ModelReportTab.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <QFile>

namespace report_test {

// The live figures a test sets.
struct FixedLiveSession : LiveSessionSource {
    LiveCounters counters;
    double threshold = 0.95;
    LiveCounters liveCounters() const override { return counters; }
    double confidenceThreshold() const override { return threshold; }
};

// The problems tests/python/strict_html.py finds in the page (none when it passes).
inline QStringList strictHtmlProblems(const QString &html)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("report.html");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0)
        return {"cannot write the page"};
    file.close();
    QProcess checker;
    checker.start("/usr/bin/python3", {QStringLiteral(SONAVEX_SOURCE_DIR) + "/tests/python/strict_html.py", path});
    if (!checker.waitForFinished(60000))
        return {"the checker did not finish"};
    QStringList problems = QString::fromUtf8(checker.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (checker.exitCode() != 0 && problems.isEmpty())
        problems << "the checker failed: " + QString::fromUtf8(checker.readAllStandardError());
    return problems;
}

// The first captured group of every match of the pattern in the page, in order.
inline QStringList capturedAll(const QString &html, const QString &pattern)
{
    QStringList texts;
    const QRegularExpression expression(pattern);
    for (auto it = expression.globalMatch(html); it.hasNext();)
        texts << it.next().captured(1);
    return texts;
}

// The data URIs of the page's images, in order.
inline QStringList imageSources(const QString &html)
{
    return capturedAll(html, "<img src=\"(data:image/png;base64,[^\"]*)\"");
}

inline QImage decodedImage(const QString &dataUri)
{
    const QByteArray base64 = dataUri.mid(dataUri.indexOf(',') + 1).toLatin1();
    return QImage::fromData(QByteArray::fromBase64(base64), "PNG");
}

// A table row as the report writes it.
inline QString row(const QStringList &cells)
{
    QString html = "<tr>";
    for (const QString &cell : cells)
        html += "<td>" + cell + "</td>";
    return html + "</tr>";
}

// The texts of the second-level headings, in order.
inline QStringList sectionHeadings(const QString &html)
{
    return capturedAll(html, "<h2>([^<]*)</h2>");
}

inline const QStringList &allSections()
{
    static const QStringList sections{"Summary",
                                      "1. Identification and model status",
                                      "2. Acoustic frontend",
                                      "3. CNN architecture",
                                      "4. Native weight statistics",
                                      "5. Vocabulary",
                                      "6. Training and validation",
                                      "7. Validation confusion and per-class statistics",
                                      "8. Epoch history",
                                      "9. Live session (current model; not independent TEST)",
                                      "10. TEST evaluation (held-out)"};
    return sections;
}

} // namespace report_test
