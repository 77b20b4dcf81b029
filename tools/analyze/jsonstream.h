#pragma once

#include <QByteArray>
#include <QStringView>
#include <QtGlobal>

#include <vector>

namespace analyze {

class OutputStream;

// Writes a JSON document as it goes, in the very bytes that QJsonDocument's
// toJson gives for the same values (Indented or Compact), so that the tool
// needs no document of the whole nest in memory. Members go out in the order
// they are written: the caller writes them sorted, as QJsonObject keeps them.
class JsonStream
{
public:
    JsonStream(OutputStream& out, bool compact);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the open object.
    void key(QStringView name);
    void value(qint64 number);
    void value(int number) { value(static_cast<qint64>(number)); }
    void value(double number);
    void value(QStringView text);

    // QJsonDocument's escapes: \" \\ \b \f \n \r \t, \u00XX for the other
    // control characters, \uXXXX for a lone surrogate, UTF-8 for the rest.
    static void appendEscaped(QByteArray& out, QStringView text);
    // A double as QJsonDocument writes it: the shortest form that reads back
    // to the same value, null when it is not finite.
    static QByteArray number(double value);

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void indent(qsizetype depth);

    OutputStream& mOut;
    bool mCompact;
    // One entry per open container: whether it holds an element yet.
    std::vector<bool> mFilled;
    // A key was written and its value is still to come.
    bool mAfterKey = false;
    QByteArray mScratch;
};

} // namespace analyze
