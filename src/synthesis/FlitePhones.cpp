/*
 * Maps espeak-ng phoneme names to flite's phone set without stress. fliteReadsNatively decides
 * whether a language needs the mapping at all, and flitePhones turns one phoneme list into phones.
 * Each name loses its length and variant marks and is looked up whole. Failing that, it is split
 * into single characters that must each be known, and a single unknown part empties the whole
 * result.
 */
#include "synthesis/FlitePhones.h"

#include <QHash>

namespace {

// espeak-ng phoneme names (length and variant marks removed) and the flite phones nearest to them; an
// empty value is a sound flite has no phone for and leaves out (espeak-ng's short linking schwa, the
// glottal stop).
const QHash<QString, QString> &phoneTable()
{
    // A space in a value expands to two phones. Names with empty values are still known, so they
    // vanish from the output without failing the word.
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

// A name without espeak-ng's marks of length (a:), variant (a#, I2) and the like.
QString plainName(QString name)
{
    // Stops at one character so names that are digits, such as 3 or 0, survive: 3: becomes 3, I2
    // becomes I, and a# becomes a.
    while (name.size() > 1 && (name.back() == QLatin1Char(':') || name.back() == QLatin1Char('#') || name.back().isDigit()))
        name.chop(1);
    return name;
}

// Pauses and syllable or clause boundaries: no sound of their own.
bool isBoundary(const QString &name)
{
    return name.startsWith(QLatin1Char('_')) || name == QLatin1String(";") || name == QLatin1String("|");
}

} // namespace

bool fliteReadsNatively(const QString &language)
{
    // An empty tag, en, or any tag beginning with en- is read by flite's own rules and needs no
    // phones.
    return language.isEmpty() || language == QLatin1String("en") || language.startsWith(QLatin1String("en-"));
}

QStringList flitePhones(const QStringList &espeakPhonemes)
{
    const QHash<QString, QString> &table = phoneTable();
    QStringList phones;
    // Names must arrive without stress marks. A leading apostrophe or comma is not in the table,
    // so the name splits into characters and that mark empties the result.
    for (const QString &written : espeakPhonemes) {
        if (isBoundary(written))
            continue;
        const QString name = plainName(written);
        QStringList parts{name};
        if (!table.contains(name)) // a diphthong written as its vowels (Finnish "ui"): each vowel alone
            parts = name.split(QString(), Qt::SkipEmptyParts);
        for (const QString &part : qAsConst(parts)) {
            if (!table.contains(part))
                return {};
            // A value such as n^ adds two phones, n and y; an empty value adds none.
            phones << table.value(part).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
    }
    return phones;
}
