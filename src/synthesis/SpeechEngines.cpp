/*
 * Drives the speech engines espeak-ng, flite and festival, and sox, as child processes through one
 * blocking helper that waits up to two minutes and turns a failed exit into a message built from
 * the engine's error output. detectVoices runs each installed engine's listing command and parses
 * what it prints. speakTexts hands the texts to one engine's speaker, which converts every WAV the
 * engine writes to 16 kHz mono samples with sox; it then cuts the silence away and fails on any
 * text that comes out silent. Before speaking, flite and festival can be given a lexicon built
 * from espeak-ng's phoneme readings of the texts, and the same phoneme reading is offered on its
 * own.
 */
#include "synthesis/SpeechEngines.h"

#include "synthesis/EnglishLexicon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

// Two minutes per process: a process still running after that is killed and reported as not
// finished.
constexpr int kProcessTimeoutMs = 120000;
constexpr int kAudibleLevel = 64; // PCM steps above which a sample counts as speech

// sox output options: raw, 16 kHz, one channel, 16-bit signed integers, written to standard output
// ("-"); soxEffects reuses all but the last one as its input format.
const QStringList kRawOutput{QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("16000"),
                             QStringLiteral("-c"), QStringLiteral("1"),   QStringLiteral("-b"), QStringLiteral("16"),
                             QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-")};

// output is also filled when the program exits with a failure, but not when it could not start or
// timed out; error stays empty only when ok is true.
struct ProcessResult {
    bool ok = false;
    QByteArray output;
    QString error;
};

// The line of an engine's error output that says what went wrong: the first that names an error (engines
// often add warnings after it), else the first line.
QString failureLine(const QString &stderrText)
{
    // An empty error output gives no lines, so value(0) yields an empty string and the caller adds
    // no detail.
    const QStringList lines = stderrText.trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        if (line.contains(QLatin1String("error"), Qt::CaseInsensitive))
            return line.trimmed();
    return lines.value(0).trimmed();
}

ProcessResult runProcess(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    ProcessResult result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        result.error = QStringLiteral("%1 could not be started").arg(program);
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    // The write channel is closed even without input, so a program that reads standard input sees
    // its end instead of waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(kProcessTimeoutMs)) {
        // After a kill, the wait lets the process finish exiting before QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        result.error = QStringLiteral("%1 did not finish").arg(program);
        return result;
    }
    result.output = process.readAllStandardOutput();
    // A crash counts as a failure just like a nonzero exit code; with empty error output the
    // message is only "<program> failed".
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString detail = failureLine(QString::fromLocal8Bit(process.readAllStandardError()));
        result.error = QStringLiteral("%1 failed%2").arg(program, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
        return result;
    }
    result.ok = true;
    return result;
}

// Any WAV file (or WAV bytes with path "-") as 16 kHz mono samples.
Signal wavTo16k(const QString &path, const QByteArray &bytes, QString *error)
{
    // "-t wav" names the input type outright, because bytes arriving on standard input through "-"
    // carry no file extension for sox to go by.
    const ProcessResult sox = runProcess(QStringLiteral("sox"),
                                         QStringList{QStringLiteral("-R"), QStringLiteral("-t"), QStringLiteral("wav"), path} + kRawOutput,
                                         bytes);
    if (!sox.ok) {
        *error = sox.error;
        return {};
    }
    return fromPcm16Bytes(sox.output);
}

// The speech with the silence at both ends cut away; empty when nothing is audible.
Signal trimmed(const Signal &speech)
{
    // Samples are scaled so that 32768 PCM steps equal 1.0, so 64 steps is a threshold of about
    // 0.00195.
    const double level = kAudibleLevel / 32768.0;
    auto loud = [level](double v) { return std::abs(v) > level; };
    const auto first = std::find_if(speech.begin(), speech.end(), loud);
    if (first == speech.end())
        return {};
    // base() of the reverse iterator points one past the last loud sample, so the range includes
    // that sample.
    const auto last = std::find_if(speech.rbegin(), speech.rend(), loud).base();
    return Signal(first, last);
}

QStringList espeakVoices()
{
    QStringList voices;
    const ProcessResult listing = runProcess(QStringLiteral("espeak-ng"), {QStringLiteral("--voices=variant")});
    // Captures the variant name that follows "!v/" on a listing line; if the listing fails, its
    // output is empty and no voices are found.
    static const QRegularExpression file(QStringLiteral("!v/(\\S+)"));
    for (const QString &line : QString::fromUtf8(listing.output).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = file.match(line);
        if (match.hasMatch())
            voices << match.captured(1);
    }
    return voices;
}

// espeak-ng lists each voice's language tag and voice file; `-v TAG` finds the voice by its file name,
// so a tag that differs from its file's name (Cherokee's "chr-US-Qaaa-x-west" in "iro/chr") may be
// refused. Those few are tried once, and a refused tag is left out.
bool espeakAcceptsLanguage(const QString &language, const QString &voiceFile)
{
    // A tag that matches the last path segment of its voice file is accepted without starting a
    // process.
    if (voiceFile.section(QLatin1Char('/'), -1).compare(language, Qt::CaseInsensitive) == 0)
        return true;
    // A quiet trial run with an empty text: a successful exit means espeak-ng found a voice for
    // the tag.
    return runProcess(QStringLiteral("espeak-ng"), {QStringLiteral("-q"), QStringLiteral("-v"), language, QString()}).ok;
}

QStringList espeakLanguages()
{
    QStringList languages;
    const ProcessResult listing = runProcess(QStringLiteral("espeak-ng"), {QStringLiteral("--voices")});
    const QStringList lines = QString::fromUtf8(listing.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Starts at 1 to skip the listing's header row; after simplified() collapses the spacing,
    // column 1 is the language and column 4 is the voice file. Tags already collected are skipped
    // before the trial run, so each tag is tried only once.
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList columns = lines[i].simplified().split(QLatin1Char(' '));
        const QString language = columns.value(1);
        if (!language.isEmpty() && !languages.contains(language) && espeakAcceptsLanguage(language, columns.value(4)))
            languages << language;
    }
    return languages;
}

QStringList fliteVoices()
{
    const ProcessResult listing = runProcess(QStringLiteral("flite"), {QStringLiteral("-lv")});
    // flite prints a label, then a colon, then the voice names; only the text after the first
    // colon is kept.
    const QString text = QString::fromUtf8(listing.output).section(QLatin1Char(':'), 1);
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QStringList festivalVoices(const QString &workDir)
{
    // festival reads its commands from a script file; it prints the voice list as a Lisp list,
    // whose brackets are stripped before splitting on whitespace.
    const QString script = workDir + QStringLiteral("/voices.scm");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write("(print (voice.list))\n") < 0)
        return {};
    file.close();
    const ProcessResult listing = runProcess(QStringLiteral("festival"), {QStringLiteral("--batch"), script});
    QString text = QString::fromUtf8(listing.output).trimmed();
    text.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Latin letters as Cyrillic, for festival's Russian voice, which reads only Cyrillic text.
QString cyrillic(const QString &latin)
{
    // The first entry whose key starts at the current position wins, so longer keys such as "cia"
    // must come before "ci" and "c". "h" maps to nothing and is dropped. Keys are lowercase and
    // matched case-sensitively, so uppercase letters, digits and spaces are copied unchanged.
    // Example: "ciao" matches "cia" (ча), then "o" (о), giving "чао".
    static const std::pair<const char *, const char *> kLetters[] = {
        {"sci", "ши"}, {"sce", "ше"}, {"gli", "ли"}, {"chi", "ки"}, {"che", "ке"}, {"ghi", "ги"}, {"ghe", "ге"},
        {"cia", "ча"}, {"cio", "чо"}, {"ciu", "чу"}, {"gia", "джа"}, {"gio", "джо"}, {"giu", "джу"}, {"ci", "чи"},
        {"ce", "че"}, {"gi", "джи"}, {"ge", "дже"}, {"gn", "нь"}, {"qu", "кв"}, {"h", ""}, {"a", "а"}, {"b", "б"},
        {"c", "к"}, {"d", "д"}, {"e", "е"}, {"f", "ф"}, {"g", "г"}, {"i", "и"}, {"j", "й"}, {"k", "к"}, {"l", "л"},
        {"m", "м"}, {"n", "н"}, {"o", "о"}, {"p", "п"}, {"r", "р"}, {"s", "с"}, {"t", "т"}, {"u", "у"}, {"v", "в"},
        {"w", "в"}, {"x", "кс"}, {"y", "и"}, {"z", "ц"}};
    QString plain;
    // NFKD splits an accented letter into its base letter and a combining mark, and keeping only
    // code points below 128 drops the mark: "è" becomes "e". Any other non-ASCII character is
    // dropped as well.
    for (const QChar c : latin.normalized(QString::NormalizationForm_KD))
        if (c.unicode() < 128)
            plain += c;
    QString out;
    for (int i = 0; i < plain.size();) {
        bool matched = false;
        for (const auto &[from, to] : kLetters) {
            const QString key = QLatin1String(from);
            if (plain.midRef(i).startsWith(key)) {
                out += QString::fromUtf8(to);
                i += key.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            out += plain[i++];
    }
    return out;
}

// A festival string literal of `text`.
QString festivalLiteral(QString text)
{
    // Backslashes are escaped before quotes; the other way round, the backslashes added in front
    // of quotes would be doubled. Example: a"b becomes "a\"b".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool speakEspeak(const QString &voice, const QString &language, const QStringList &texts, const SpeakingStyle &style,
                 PlainSpeech *result)
{
    // With a voice chosen, the name is the language plus "+voice", e.g. language en and voice X
    // give "en+X"; with no voice it is the bare language.
    const QString name = voice.isEmpty() ? language : language + QLatin1Char('+') + voice;
    for (const QString &text : texts) {
        const ProcessResult speech = runProcess(
            QStringLiteral("espeak-ng"), {QStringLiteral("-v"), name, QStringLiteral("-s"), QString::number(style.rate),
                                          QStringLiteral("-p"), QString::number(style.pitch), QStringLiteral("--stdout"), text});
        if (!speech.ok) {
            result->error = speech.error;
            return false;
        }
        // wavTo16k sets the error only when it fails, and the error starts empty, which is why
        // checking it works. The first failure stops the loop, and the speech converted before it
        // stays in the result.
        result->speech << wavTo16k(QStringLiteral("-"), speech.output, &result->error);
        if (!result->error.isEmpty())
            return false;
    }
    return true;
}

// The lexicon an English voice says texts of `language` with: none for English or a language espeak-ng cannot
// read.
EnglishLexicon lexiconFor(const QStringList &texts, const QString &language)
{
    // English texts need no lexicon: they are kept unchanged, with no entries.
    if (readsAsEnglish(language))
        return {texts, {}};
    const QStringList words = lexiconWords(texts);
    const PhonemeReading reading = readStressedPhonemes(words, language);
    // When espeak-ng cannot read the words, the texts go out unchanged with no entries, and the
    // voice reads them by their spelling.
    return reading.error.isEmpty() ? englishLexicon(texts, words, reading.phonemes) : EnglishLexicon{texts, {}};
}

bool speakFlite(const QString &voice, const QString &language, const QStringList &texts, const QString &workDir,
                PlainSpeech *result)
{
    // One output file is reused for every text: each flite run overwrites it, and it is read
    // before the next run.
    const QString path = workDir + QStringLiteral("/flite.wav");
    const EnglishLexicon lexicon = lexiconFor(texts, language);
    QStringList options{QStringLiteral("-voice"), voice};
    if (!lexicon.entries.isEmpty()) {
        const QString lexiconPath = workDir + QStringLiteral("/flite-lexicon.txt");
        const QByteArray entries = fliteLexiconFile(lexicon.entries);
        QFile file(lexiconPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(entries) != entries.size()) {
            result->error = file.errorString();
            return false;
        }
        options << QStringLiteral("-add_lex") << lexiconPath;
    }
    // The lexicon's texts are spoken rather than the request's; the lexicon file is passed with
    // -add_lex only when it has entries.
    for (const QString &text : lexicon.texts) {
        const ProcessResult speech = runProcess(QStringLiteral("flite"), options + QStringList{QStringLiteral("-t"), text,
                                                                                               QStringLiteral("-o"), path});
        if (!speech.ok) {
            result->error = speech.error;
            return false;
        }
        result->speech << wavTo16k(path, {}, &result->error);
        if (!result->error.isEmpty())
            return false;
    }
    return true;
}

// All texts in one festival process. A voice of the US English phone set says texts of another language with
// their lexicon; the others read them with their own language.
bool speakFestival(const QString &voice, const QString &language, const QStringList &texts, const QString &workDir,
                   PlainSpeech *result)
{
    const EnglishLexicon lexicon = lexiconFor(texts, language);
    // The voice is selected first; english_phones then records whether the current phone set is
    // named radio, and both the lexicon commands and the lexicon texts apply only when it is.
    QByteArray script = "(voice_" + voice.toUtf8() + ")\n";
    script += "(set! english_phones (eq? 'radio (cadr (assoc 'name (PhoneSet.description '(name))))))\n"
              "(define (save_speech text path)\n"
              "  (utt.save.wave (utt.synth (eval (list 'Utterance 'Text text))) path 'riff))\n";
    if (!lexicon.entries.isEmpty())
        script += "(if english_phones (begin\n" + festivalLexiconCommands(lexicon.entries) + "))\n";
    QStringList paths;
    for (int i = 0; i < texts.size(); ++i) {
        paths << workDir + QStringLiteral("/festival-%1.wav").arg(i);
        // Voices whose names start with msu_ru get the Cyrillic form of their own text.
        const QString own = voice.startsWith(QLatin1String("msu_ru")) ? cyrillic(texts[i]) : texts[i];
        QString spoken = festivalLiteral(own);
        // When the lexicon changed a text, the script chooses at run time between the lexicon text
        // (English phone set) and the voice's own text.
        if (lexicon.texts[i] != texts[i])
            spoken = QStringLiteral("(if english_phones %1 %2)").arg(festivalLiteral(lexicon.texts[i]), spoken);
        script += QStringLiteral("(save_speech %1 %2)\n").arg(spoken, festivalLiteral(paths.back())).toUtf8();
    }
    const QString scriptPath = workDir + QStringLiteral("/speak.scm");
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size()) {
        result->error = file.errorString();
        return false;
    }
    file.close();
    const ProcessResult run = runProcess(QStringLiteral("festival"), {QStringLiteral("--batch"), scriptPath});
    if (!run.ok) {
        result->error = run.error;
        return false;
    }
    // Files are read in text order, so speech[i] belongs to texts[i]. Each file is removed after
    // it is read; a missing file means festival exited successfully without writing it.
    for (const QString &path : paths) {
        if (!QFileInfo::exists(path)) {
            result->error = QStringLiteral("festival wrote no speech for voice %1").arg(voice);
            return false;
        }
        result->speech << wavTo16k(path, {}, &result->error);
        QFile::remove(path);
        if (!result->error.isEmpty())
            return false;
    }
    return true;
}

} // namespace

const QVector<SpeechEngine> &speechEngines()
{
    // Each entry's id, program and package are the same string; detectVoices reports the engines
    // in this order.
    static const QVector<SpeechEngine> engines{
        {QStringLiteral("espeak-ng"), QStringLiteral("espeak-ng"), QStringLiteral("espeak-ng")},
        {QStringLiteral("flite"), QStringLiteral("flite"), QStringLiteral("flite")},
        {QStringLiteral("festival"), QStringLiteral("festival"), QStringLiteral("festival")},
    };
    return engines;
}

// The pointer points into a static vector and stays valid for the whole run of the program; an
// unknown id gives nullptr.
const SpeechEngine *findSpeechEngine(const QString &id)
{
    for (const SpeechEngine &engine : speechEngines())
        if (engine.id == id)
            return &engine;
    return nullptr;
}

QVector<EngineVoices> detectVoices()
{
    QVector<EngineVoices> found;
    // A directory named with the process id, so that two running instances do not share it; only
    // festival needs it, and it is removed right afterwards.
    const QString workDir = QDir::tempPath() + QStringLiteral("/sonavex-voices-") + QString::number(QCoreApplication::applicationPid());
    for (const SpeechEngine &engine : speechEngines()) {
        // An engine counts as installed when its program is found on PATH; engines that are not
        // installed stay in the list with no voices.
        EngineVoices entry{engine, !QStandardPaths::findExecutable(engine.program).isEmpty(), {}, {}};
        if (entry.installed && engine.id == QLatin1String("espeak-ng")) {
            entry.voices = espeakVoices();
            entry.languages = espeakLanguages();
        }
        else if (entry.installed && engine.id == QLatin1String("flite"))
            entry.voices = fliteVoices();
        else if (entry.installed && engine.id == QLatin1String("festival") && QDir().mkpath(workDir)) {
            entry.voices = festivalVoices(workDir);
            QDir(workDir).removeRecursively();
        }
        found << entry;
    }
    return found;
}

PlainSpeech speakTexts(const QString &engine, const QString &voice, const QString &language,
                       const QStringList &texts, const SpeakingStyle &style, const QString &workDir)
{
    PlainSpeech result;
    bool spoken = false;
    if (engine == QLatin1String("espeak-ng"))
        spoken = speakEspeak(voice, language, texts, style, &result);
    else if (engine == QLatin1String("flite"))
        spoken = speakFlite(voice, language, texts, workDir, &result);
    else if (engine == QLatin1String("festival"))
        spoken = speakFestival(voice, language, texts, workDir, &result);
    else
        result.error = QStringLiteral("Unknown speech engine %1").arg(engine);
    // On an engine failure the partial speech is returned untrimmed, with ok still false.
    if (!spoken)
        return result;
    // One text that is entirely silent fails the whole call; the message names the voice, or the
    // language when no voice was chosen.
    for (int i = 0; i < result.speech.size(); ++i) {
        result.speech[i] = trimmed(result.speech[i]);
        if (result.speech[i].empty()) {
            result.error = QStringLiteral("%1 voice %2 cannot speak \"%3\"").arg(engine, voice.isEmpty() ? language : voice, texts[i]);
            return result;
        }
    }
    result.ok = true;
    return result;
}

namespace {

PhonemeReading readPhonemeNames(const QStringList &words, const QString &language, bool keepStress)
{
    // Every word its own sentence, so that espeak-ng writes one line for it.
    static const QRegularExpression clauseBreak(QStringLiteral("[.,;:!?\\n\\r]"));
    QByteArray input;
    for (const QString &word : words)
        input += QString(word).replace(clauseBreak, QStringLiteral(" ")).toUtf8() + ".\n";
    const ProcessResult run = runProcess(QStringLiteral("espeak-ng"),
                                         {QStringLiteral("-q"), QStringLiteral("-x"), QStringLiteral("--sep= "), QStringLiteral("-v"), language}, input);
    QList<QByteArray> lines = run.output.split('\n');
    // The final newline leaves an empty last element, which is removed so the line count can be
    // compared with the word count.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    PhonemeReading reading;
    if (!run.ok)
        reading.error = run.error;
    else if (lines.size() != words.size())
        reading.error = QStringLiteral("espeak-ng -x wrote %1 lines for %2 words").arg(lines.size()).arg(words.size());
    for (int i = 0; reading.error.isEmpty() && i < lines.size(); ++i) {
        QStringList phonemes;
        for (QString name : QString::fromUtf8(lines[i]).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (keepStress || !name.remove(QLatin1Char('\'')).remove(QLatin1Char(',')).isEmpty())
                phonemes << name;
        reading.phonemes << phonemes;
    }
    return reading;
}

} // namespace

PhonemeReading readPhonemes(const QStringList &words, const QString &language)
{
    return readPhonemeNames(words, language, false);
}

PhonemeReading readStressedPhonemes(const QStringList &words, const QString &language)
{
    return readPhonemeNames(words, language, true);
}

Signal soundFileTo16k(const QString &path, QString *error)
{
    const ProcessResult sox = runProcess(QStringLiteral("sox"), QStringList{QStringLiteral("-R"), path} + kRawOutput);
    if (!sox.ok) {
        *error = sox.error;
        return {};
    }
    return fromPcm16Bytes(sox.output);
}

Signal soxEffects(const Signal &input, const QStringList &effects, QString *error)
{
    // Arguments: -R, then the raw input format (kRawOutput without its trailing "-"), then "-" to
    // read the samples from standard input, then kRawOutput as the output to standard output, then
    // the effects.
    const QStringList arguments = QStringList{QStringLiteral("-R")} + kRawOutput.mid(0, kRawOutput.size() - 1)
                                  + QStringList{QStringLiteral("-")} + kRawOutput + effects;
    const ProcessResult sox = runProcess(QStringLiteral("sox"), arguments, pcm16Bytes(input));
    if (!sox.ok) {
        *error = sox.error;
        return {};
    }
    return fromPcm16Bytes(sox.output);
}
