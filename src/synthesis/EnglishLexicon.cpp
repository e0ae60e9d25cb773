/*
 * Turns espeak-ng phoneme names into US English phones with vowel stress digits, and builds a
 * per-word lexicon that English voices can load. The caller splits its texts with lexiconWords,
 * gets stressed phonemes for each word, passes both to englishLexicon, and then writes the entries
 * out with fliteLexiconFile or festivalLexiconCommands. Word keys are folded to lower-case ASCII
 * by lexiconWord, and the returned texts are rewritten to use those keys so the engine finds its
 * entries.
 */
#include "synthesis/EnglishLexicon.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

const QRegularExpression &whiteSpace()
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return space;
}

// espeak-ng phoneme names (without stress, length and variant marks) and the US English phones nearest to
// them; an empty value is a sound the set has no phone for and leaves out (espeak-ng's short linking schwa,
// the glottal stop).
const QHash<QString, QString> &phoneTable()
{
    // A value containing a space expands to two phones, so n^ gives n and y. Names with empty
    // values still count as known, so they drop out of a word without failing it.
    static const QHash<QString, QString> table{
        {QStringLiteral("a"), QStringLiteral("aa")},   {QStringLiteral("A"), QStringLiteral("aa")},
        {QStringLiteral("&"), QStringLiteral("ae")},   {QStringLiteral("@"), QStringLiteral("ax")},
        {QStringLiteral("@-"), QString()},             {QStringLiteral("3"), QStringLiteral("er")},
        {QStringLiteral("0"), QStringLiteral("aa")},   {QStringLiteral("E"), QStringLiteral("eh")},
        {QStringLiteral("e"), QStringLiteral("ey")},   {QStringLiteral("I"), QStringLiteral("iy")},
        {QStringLiteral("i"), QStringLiteral("iy")},   {QStringLiteral("O"), QStringLiteral("ao")},
        {QStringLiteral("o"), QStringLiteral("ow")},   {QStringLiteral("U"), QStringLiteral("uh")},
        {QStringLiteral("u"), QStringLiteral("uw")},   {QStringLiteral("V"), QStringLiteral("ah")},
        {QStringLiteral("y"), QStringLiteral("uw")},   {QStringLiteral("Y"), QStringLiteral("uh")},
        {QStringLiteral("W"), QStringLiteral("er")},   {QStringLiteral("8"), QStringLiteral("uh")},
        {QStringLiteral("aI"), QStringLiteral("ay")},  {QStringLiteral("aU"), QStringLiteral("aw")},
        {QStringLiteral("OI"), QStringLiteral("oy")},  {QStringLiteral("eI"), QStringLiteral("ey")},
        {QStringLiteral("oU"), QStringLiteral("ow")},  {QStringLiteral("p"), QStringLiteral("p")},
        {QStringLiteral("b"), QStringLiteral("b")},    {QStringLiteral("t"), QStringLiteral("t")},
        {QStringLiteral("d"), QStringLiteral("d")},    {QStringLiteral("k"), QStringLiteral("k")},
        {QStringLiteral("g"), QStringLiteral("g")},    {QStringLiteral("f"), QStringLiteral("f")},
        {QStringLiteral("v"), QStringLiteral("v")},    {QStringLiteral("s"), QStringLiteral("s")},
        {QStringLiteral("z"), QStringLiteral("z")},    {QStringLiteral("m"), QStringLiteral("m")},
        {QStringLiteral("n"), QStringLiteral("n")},    {QStringLiteral("l"), QStringLiteral("l")},
        {QStringLiteral("r"), QStringLiteral("r")},    {QStringLiteral("w"), QStringLiteral("w")},
        {QStringLiteral("h"), QStringLiteral("hh")},   {QStringLiteral("j"), QStringLiteral("y")},
        {QStringLiteral("S"), QStringLiteral("sh")},   {QStringLiteral("Z"), QStringLiteral("zh")},
        {QStringLiteral("T"), QStringLiteral("th")},   {QStringLiteral("D"), QStringLiteral("dh")},
        {QStringLiteral("x"), QStringLiteral("hh")},   {QStringLiteral("C"), QStringLiteral("hh")},
        {QStringLiteral("N"), QStringLiteral("ng")},   {QStringLiteral("n^"), QStringLiteral("n y")},
        {QStringLiteral("l^"), QStringLiteral("l y")}, {QStringLiteral("tS"), QStringLiteral("ch")},
        {QStringLiteral("dZ"), QStringLiteral("jh")},  {QStringLiteral("ts"), QStringLiteral("t s")},
        {QStringLiteral("dz"), QStringLiteral("d z")}, {QStringLiteral("*"), QStringLiteral("r")},
        {QStringLiteral("**"), QStringLiteral("r")},   {QStringLiteral("R"), QStringLiteral("r")},
        {QStringLiteral("Q"), QStringLiteral("g")},    {QStringLiteral("B"), QStringLiteral("b")},
        {QStringLiteral("?"), QString()},
    };
    return table;
}

bool isEnglishVowel(const QString &phone)
{
    static const QSet<QString> vowels{QStringLiteral("aa"), QStringLiteral("ae"), QStringLiteral("ah"), QStringLiteral("ao"),
                                      QStringLiteral("aw"), QStringLiteral("ax"), QStringLiteral("ay"), QStringLiteral("eh"),
                                      QStringLiteral("er"), QStringLiteral("ey"), QStringLiteral("ih"), QStringLiteral("iy"),
                                      QStringLiteral("ow"), QStringLiteral("oy"), QStringLiteral("uh"), QStringLiteral("uw")};
    return vowels.contains(phone);
}

// A name without espeak-ng's marks of length (a:), variant (a#, I2) and the like.
QString plainName(QString name)
{
    // The size > 1 guard keeps one-character names that are digits: 3 and 0 stay as they are,
    // while a: becomes a and I2 becomes I.
    while (name.size() > 1 && (name.back() == QLatin1Char(':') || name.back() == QLatin1Char('#') || name.back().isDigit()))
        name.chop(1);
    return name;
}

// Pauses and syllable or clause boundaries: no sound of their own.
bool isBoundary(const QString &name)
{
    return name.startsWith(QLatin1Char('_')) || name == QLatin1String(";") || name == QLatin1String("|");
}

// A word as the lexicon holds it: lower case ASCII letters, accents taken off ("perché": "perche").
QString lexiconWord(const QString &word)
{
    QString letters;
    // NFKD splits an accented letter into its base letter and a combining mark, and the mark, like
    // digits and punctuation, falls outside a-z. A word written only in other scripts yields an
    // empty key.
    for (const QChar c : word.toLower().normalized(QString::NormalizationForm_KD))
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            letters += c;
    return letters;
}

} // namespace

QStringList englishLexiconPhones(const QStringList &espeakPhonemes)
{
    const QHash<QString, QString> &table = phoneTable();
    QStringList phones;
    for (QString written : espeakPhonemes) {
        // Only a leading apostrophe marks stress; a leading comma is removed but leaves the vowels
        // at 0.
        const bool stressed = written.startsWith(QLatin1Char('\''));
        if (stressed || written.startsWith(QLatin1Char(',')))
            written.remove(0, 1);
        if (written.isEmpty() || isBoundary(written))
            continue;
        const QString name = plainName(written);
        QStringList parts{name};
        if (!table.contains(name)) // a diphthong written as its vowels (Finnish "ui"): each vowel alone
            parts = name.split(QString(), Qt::SkipEmptyParts);
        bool stressGiven = false; // a diphthong's stress goes to its first vowel
        for (const QString &part : qAsConst(parts)) {
            if (!table.contains(part))
                return {};
            for (const QString &phone : table.value(part).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (!isEnglishVowel(phone)) {
                    phones << phone;
                    continue;
                }
                // Within one written phoneme only the first vowel phone can take 1: a stressed ui
                // that is not in the table becomes u and i, giving uw1 iy0. Consonants carry no
                // digit.
                phones << phone + (stressed && !stressGiven ? QLatin1Char('1') : QLatin1Char('0'));
                stressGiven = true;
            }
        }
    }
    return phones;
}

bool readsAsEnglish(const QString &language)
{
    // An unknown language counts as English, as does any tag that begins with en-.
    return language.isEmpty() || language == QLatin1String("en") || language.startsWith(QLatin1String("en-"));
}

QStringList lexiconWords(const QStringList &texts)
{
    QStringList words;
    for (const QString &text : texts)
        words << text.split(whiteSpace(), Qt::SkipEmptyParts);
    words.removeDuplicates();
    return words;
}

EnglishLexicon englishLexicon(const QStringList &texts, const QStringList &words, const QVector<QStringList> &phonemes)
{
    EnglishLexicon lexicon{texts, {}};
    QHash<QString, QString> spelling; // a word with an entry -> its entry's word
    QSet<QString> entered;
    // Pairs words and phonemes by index and stops at the shorter list.
    for (int i = 0; i < words.size() && i < phonemes.size(); ++i) {
        const QString key = lexiconWord(words[i]);
        const QStringList phones = englishLexiconPhones(phonemes[i]);
        // Words with no ASCII letters or no mappable phones are left out of both the entries and
        // the rewriting.
        if (key.isEmpty() || phones.isEmpty())
            continue;
        // Keyed by the word as split from the text, with its case and accents, so the rewrite
        // below can look it up directly.
        spelling.insert(words[i], key);
        // Different spellings that fold to one key share one entry, and the first one's phones
        // win: Perché and perche both become perche.
        if (!entered.contains(key)) {
            entered << key;
            lexicon.entries.append({key, phones});
        }
    }
    for (QString &text : lexicon.texts) {
        // Rejoining with single spaces collapses any run of white space. "Perché  ciao" becomes
        // "perche ciao" when both words have entries, and a word without one keeps its original
        // spelling.
        QStringList said = text.split(whiteSpace(), Qt::SkipEmptyParts);
        for (QString &word : said)
            word = spelling.value(word, word);
        text = said.join(QLatin1Char(' '));
    }
    return lexicon;
}

QByteArray fliteLexiconFile(const QVector<LexiconEntry> &entries)
{
    QByteArray file;
    for (const LexiconEntry &entry : entries)
        file += (entry.word + QStringLiteral(" : ") + entry.phones.join(QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8();
    return file;
}

QByteArray festivalLexiconCommands(const QVector<LexiconEntry> &entries)
{
    QByteArray commands;
    for (const LexiconEntry &entry : entries)
        commands += QStringLiteral("(lex.add.entry (list \"%1\" nil (lex.syllabify.phstress '(%2))))\n")
                        .arg(entry.word, entry.phones.join(QLatin1Char(' ')))
                        .toUtf8();
    return commands;
}
