#include "synthesis/WordLists.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

constexpr qint64 kMaxWordListBytes = 64 * 1024 * 1024;

// A fixed quarter of all words is said only by TEST speakers.
bool unheardWord(const QString &word)
{
    const QByteArray digest = QCryptographicHash::hash(word.toUtf8(), QCryptographicHash::Sha256);
    return quint8(digest.back()) % 4 == 0;
}

} // namespace

const QVector<WordListSource> &wordListSources()
{
    static const QVector<WordListSource> sources{
        {QStringLiteral("it"), QStringLiteral("/usr/share/dict/italian"), true, QStringLiteral("witalian")},
        {QStringLiteral("en"), QStringLiteral("/usr/share/dict/american-english"), false, QStringLiteral("wamerican")},
        {QStringLiteral("en-gb"), QStringLiteral("/usr/share/dict/british-english"), false, QStringLiteral("wbritish")},
        {QStringLiteral("de"), QStringLiteral("/usr/share/dict/ngerman"), false, QStringLiteral("wngerman")},
        {QStringLiteral("fr"), QStringLiteral("/usr/share/dict/french"), false, QStringLiteral("wfrench")},
        {QStringLiteral("es"), QStringLiteral("/usr/share/dict/spanish"), false, QStringLiteral("wspanish")},
        {QStringLiteral("pt"), QStringLiteral("/usr/share/dict/portuguese"), false, QStringLiteral("wportuguese")},
    };
    return sources;
}

const WordListSource *findWordListSource(const QString &language)
{
    for (const WordListSource &source : wordListSources())
        if (source.language == language)
            return &source;
    return nullptr;
}

int editDistance(const QString &a, const QString &b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j) - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
            diagonal = above;
        }
    }
    return row.back();
}

UnknownWords splitUnknownWords(QVector<SpokenWord> words, const QStringList &commandTexts)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z]{4,10}$"));
    QStringList commands;
    for (const QString &text : commandTexts)
        commands << text.trimmed().toLower();
    std::sort(words.begin(), words.end(), [](const SpokenWord &a, const SpokenWord &b) {
        return a.text != b.text ? a.text < b.text : a.language < b.language;
    });
    UnknownWords result;
    QString previous;
    for (const SpokenWord &word : qAsConst(words)) {
        if (word.text == previous || !plain.match(word.text).hasMatch())
            continue;
        previous = word.text;
        const bool close = std::any_of(commands.begin(), commands.end(), [&word](const QString &command) {
            return editDistance(word.text, command) <= kCloseEditDistance;
        });
        if (!close)
            (unheardWord(word.text) ? result.unheard : result.heard) << word;
    }
    return result;
}

UnknownWords unknownWords(const QStringList &languages, const QStringList &commandTexts)
{
    QVector<SpokenWord> words;
    for (const QString &language : languages) {
        const WordListSource *source = findWordListSource(language);
        if (!source) {
            UnknownWords missing;
            missing.error = QStringLiteral("No word list for language %1").arg(language);
            return missing;
        }
        QFile file(source->path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxWordListBytes) {
            UnknownWords missing;
            missing.error = QStringLiteral("Word list %1 not found (Debian package %2)").arg(source->path, source->package);
            return missing;
        }
        const QByteArray bytes = file.readAll();
        const QString text = source->latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
        for (const QString &line : text.split(QLatin1Char('\n')))
            words.append({line.trimmed(), language});
    }
    return splitUnknownWords(words, commandTexts);
}
