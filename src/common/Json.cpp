#include "common/Json.h"

#include <QJsonParseError>
#include <QSet>
#include <QVector>

#include <cstring>

namespace {

// Walks JSON text that the parser already accepted for what it lets through: an object that names a key
// twice, a string escape of half a surrogate pair (no UTF-8 text can carry one), and a backslash before a
// character that JSON does not escape (the parser takes "\<byte>" as that byte).
class AcceptedJsonScan {
public:
    explicit AcceptedJsonScan(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    // The reason to refuse the text, or an empty text.
    QString find()
    {
        // Inside an object, a string followed by ':' is a key; every other string is a value.
        while (m_pos < m_bytes.size()) {
            const char c = m_bytes.at(m_pos);
            if (c == '{') {
                m_objects.append(QSet<QString>());
                m_inObject.append(true);
                ++m_pos;
            } else if (c == '[') {
                m_inObject.append(false);
                ++m_pos;
            } else if (c == '}' || c == ']') {
                if (c == '}' && !m_objects.isEmpty())
                    m_objects.removeLast();
                if (!m_inObject.isEmpty())
                    m_inObject.removeLast();
                ++m_pos;
            } else if (c == '"') {
                const QString text = readString();
                if (m_loneSurrogate)
                    return loneSurrogateText();
                if (m_badEscape)
                    return QStringLiteral("illegal escape sequence");
                if (!m_inObject.isEmpty() && m_inObject.last() && nextNonBlank() == ':') {
                    if (m_objects.last().contains(text))
                        return duplicateJsonKeyText(text);
                    m_objects.last().insert(text);
                }
            } else {
                ++m_pos;
            }
        }
        return QString();
    }

private:
    char nextNonBlank() const
    {
        int pos = m_pos;
        while (pos < m_bytes.size() && (m_bytes.at(pos) == ' ' || m_bytes.at(pos) == '\t' || m_bytes.at(pos) == '\n'
                                        || m_bytes.at(pos) == '\r'))
            ++pos;
        return pos < m_bytes.size() ? m_bytes.at(pos) : '\0';
    }

    QChar hexUnit(int pos) const { return QChar(ushort(m_bytes.mid(pos, 4).toUShort(nullptr, 16))); }

    // Decodes the string at m_pos (its escapes included, so "a" and "\u0061" are the same key).
    QString readString()
    {
        QByteArray utf8;
        QString text;
        ++m_pos;
        while (m_pos < m_bytes.size() && m_bytes.at(m_pos) != '"') {
            if (m_bytes.at(m_pos) != '\\') {
                utf8.append(m_bytes.at(m_pos++));
                continue;
            }
            text += QString::fromUtf8(utf8);
            utf8.clear();
            const char escape = m_bytes.at(m_pos + 1);
            m_pos += 2;
            if (escape == 'u') {
                const QChar unit = hexUnit(m_pos);
                m_pos += 4;
                text += unit;
                if (unit.isHighSurrogate() && m_bytes.mid(m_pos, 2) == "\\u" && hexUnit(m_pos + 2).isLowSurrogate()) {
                    text += hexUnit(m_pos + 2);
                    m_pos += 6;
                } else if (unit.isSurrogate()) {
                    m_loneSurrogate = true;
                }
            } else if (escape == '"' || escape == '\\' || escape == '/') {
                text += QLatin1Char(escape);
            } else {
                const char *from = "bfnrt";
                const char *to = "\b\f\n\r\t";
                const char *at = escape ? std::strchr(from, escape) : nullptr;
                if (at)
                    text += QLatin1Char(to[at - from]);
                else
                    m_badEscape = true;
            }
        }
        ++m_pos;
        return text + QString::fromUtf8(utf8);
    }

    const QByteArray &m_bytes;
    int m_pos = 0;
    bool m_loneSurrogate = false;
    bool m_badEscape = false;
    QVector<QSet<QString>> m_objects;
    QVector<bool> m_inObject;
};

} // namespace

QByteArray indentedJson(const QJsonObject &object)
{
    // QJsonObject keeps its keys sorted and the indented form uses four spaces.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QString duplicateJsonKeyText(const QString &key)
{
    return QStringLiteral("Duplicate JSON key \"%1\"").arg(key);
}

QString loneSurrogateText()
{
    return QStringLiteral("Unpaired surrogate escape in JSON string");
}

QString parseJsonText(const QByteArray &bytes, QJsonDocument *document, int *errorOffset)
{
    QJsonParseError error;
    *document = QJsonDocument::fromJson(bytes, &error);
    if (errorOffset)
        *errorOffset = error.offset;
    if (error.error != QJsonParseError::NoError) {
        *document = QJsonDocument();
        return error.errorString();
    }
    const QString refusal = AcceptedJsonScan(bytes).find();
    if (!refusal.isEmpty())
        *document = QJsonDocument();
    return refusal;
}

bool parseJsonObject(const QByteArray &bytes, QJsonObject *object)
{
    QJsonDocument document;
    if (!parseJsonText(bytes, &document).isEmpty() || !document.isObject()) {
        *object = QJsonObject();
        return false;
    }
    *object = document.object();
    return true;
}
