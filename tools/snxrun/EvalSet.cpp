/*
 * Reads an evaluation set folder's list files into an EvalSet without opening any audio.
 * readEvalSet picks the set form from which list file exists. readClips, readStreams and readWords
 * then parse the tab-split lines from readList, mapping class names to the model's class indexes.
 * Every problem is thrown as SetError naming the file, and the line when one is at fault, so a set
 * is either read whole or refused.
 */
#include "EvalSet.h"

#include "common/BoundedRead.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <set>

namespace {

// Cap on any one list file; the TooLarge message in readList states the same 16 MiB.
constexpr qint64 kMaxListBytes = 16 * 1024 * 1024;
const char kClipList[] = "labels.tsv";
const char kWordList[] = "words.tsv";
const char kStreamWav[] = "stream.wav";
const char kStreamList[] = "streams.tsv";

struct ListLine {
    int number = 0;
    QStringList fields;
};

// The non-blank, non-comment lines of a list file, split at tabs.
std::vector<ListLine> readList(const QString &path)
{
    const BoundedRead read = readFileBounded(path, kMaxListBytes);
    if (read.status == BoundedReadStatus::TooLarge)
        throw SetError{path + ": larger than 16 MiB"};
    if (!read.ok())
        throw SetError{"Cannot read " + path + ": " + read.error};
    std::vector<ListLine> lines;
    const QStringList texts = QString::fromUtf8(read.bytes).split('\n');
    // Numbers are 1-based positions among all lines, skipped ones included, so messages point at
    // the real line in the file.
    for (int i = 0; i < texts.size(); ++i) {
        QString text = texts.at(i);
        // Accepts CRLF line endings by dropping the trailing carriage return.
        if (text.endsWith('\r'))
            text.chop(1);
        // '#' counts only in the first column; an indented "#" line is kept as data.
        if (text.trimmed().isEmpty() || text.startsWith('#'))
            continue;
        // Fields are not trimmed, so a stray space stays part of a file or class name.
        lines.push_back({i + 1, text.split('\t')});
    }
    return lines;
}

QString where(const QString &path, int line)
{
    return QStringLiteral("%1 line %2: ").arg(path).arg(line);
}

// Case-sensitive byte comparison of the UTF-8 name with the model's class names; the first match
// gives the index.
int classIndex(const QString &name, const std::vector<snx::ClassRecord> &classes, const QString &place)
{
    const std::string bytes = name.toStdString();
    for (std::size_t i = 0; i < classes.size(); ++i)
        if (classes[i].name == bytes)
            return static_cast<int>(i);
    throw SetError{place + "unknown class \"" + name + "\""};
}

void checkFileName(const QString &name, const QString &place)
{
    // Keeps every listed file directly inside the set folder: no separators, no "." or "..", no
    // empty name.
    if (name.isEmpty() || name.contains('/') || name.contains('\\') || name == "." || name == "..")
        throw SetError{place + "\"" + name + "\" is not a file name in the set folder"};
}

std::vector<LabelledClip> readClips(const QDir &folder, const std::vector<snx::ClassRecord> &classes)
{
    const QString listPath = folder.filePath(kClipList);
    std::vector<LabelledClip> clips;
    std::set<QString> seen;
    for (const ListLine &line : readList(listPath)) {
        const QString place = where(listPath, line.number);
        if (line.fields.size() != 2)
            throw SetError{place + "expected FILE<TAB>CLASS"};
        const QString name = line.fields.at(0);
        checkFileName(name, place);
        // Duplicates are detected by exact name, so "a.wav" and "./a.wav" never compare equal; the
        // second is refused by checkFileName anyway.
        if (!seen.insert(name).second)
            throw SetError{place + "\"" + name + "\" is listed twice"};
        clips.push_back({folder.filePath(name), classIndex(line.fields.at(1), classes, place)});
    }
    if (clips.empty())
        throw SetError{listPath + ": no clips listed"};
    return clips;
}

std::int64_t secondsToSample(const QString &text, const QString &place)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // Refuses negatives, infinities, non-numbers and anything over 1e7 seconds, which keeps the
    // product with kSampleRate well inside int64 before rounding to the nearest sample.
    if (!ok || !std::isfinite(seconds) || seconds < 0.0 || seconds > 1e7)
        throw SetError{place + "\"" + text + "\" is not a time in seconds"};
    return std::llround(seconds * snx::kSampleRate);
}

std::vector<LabelledWord> readWords(const QString &listPath, const std::vector<snx::ClassRecord> &classes)
{
    std::vector<LabelledWord> words;
    for (const ListLine &line : readList(listPath)) {
        const QString place = where(listPath, line.number);
        if (line.fields.size() != 3)
            throw SetError{place + "expected START<TAB>END<TAB>CLASS"};
        LabelledWord word;
        word.start = secondsToSample(line.fields.at(0), place);
        word.end = secondsToSample(line.fields.at(1), place);
        // end is exclusive, so a word must span at least one sample; equal times are refused.
        if (word.end <= word.start)
            throw SetError{place + "the word ends before it starts"};
        word.classIndex = classIndex(line.fields.at(2), classes, place);
        word.line = line.number;
        words.push_back(word);
    }
    return words;
}

std::vector<LabelledStream> readStreams(const QDir &folder, const std::vector<snx::ClassRecord> &classes)
{
    const QString listPath = folder.filePath(kStreamList);
    std::vector<LabelledStream> streams;
    std::set<QString> seen;
    for (const ListLine &line : readList(listPath)) {
        const QString place = where(listPath, line.number);
        if (line.fields.size() != 2)
            throw SetError{place + "expected WAV<TAB>WORDS"};
        // The WAV and words names share one seen set, so no file may appear twice, even in
        // different columns.
        for (const QString &name : line.fields) {
            checkFileName(name, place);
            if (!seen.insert(name).second)
                throw SetError{place + "\"" + name + "\" is listed twice"};
        }
        const QString wordsPath = folder.filePath(line.fields.at(1));
        // Each words list is read at once, so an error in any of them refuses the whole set.
        streams.push_back({folder.filePath(line.fields.at(0)), wordsPath, readWords(wordsPath, classes)});
    }
    if (streams.empty())
        throw SetError{listPath + ": no streams listed"};
    return streams;
}

}  // namespace

EvalSet readEvalSet(const QString &folderPath, const std::vector<snx::ClassRecord> &classes)
{
    const QDir folder(folderPath);
    if (!QFileInfo(folderPath).isDir())
        throw SetError{folderPath + ": not a folder"};
    const bool hasClips = QFileInfo::exists(folder.filePath(kClipList));
    const bool hasWords = QFileInfo::exists(folder.filePath(kWordList));
    const bool hasStreams = QFileInfo::exists(folder.filePath(kStreamList));
    // The bools add as 0 or 1, so exactly one of the three list files must exist. For example,
    // labels.tsv and words.tsv together are refused. The existence of stream.wav is not checked
    // here.
    if (hasClips + hasWords + hasStreams != 1)
        throw SetError{folderPath + ": a set holds either labels.tsv (clip set) or words.tsv with stream.wav (stream), "
                                    "or streams.tsv (several streams)"};
    EvalSet set;
    if (hasClips) {
        set.clips = readClips(folder, classes);
        return set;
    }
    set.stream = true;
    if (hasStreams) {
        set.streams = readStreams(folder, classes);
        return set;
    }
    const QString wordsPath = folder.filePath(kWordList);
    // The single-stream form becomes a one-entry stream list, so callers handle both stream forms
    // alike.
    set.streams.push_back({folder.filePath(kStreamWav), wordsPath, readWords(wordsPath, classes)});
    return set;
}
