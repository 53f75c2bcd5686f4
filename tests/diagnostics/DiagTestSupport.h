#pragma once
// Reading diagnostic packages back in tests.
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QString>

#include <zip.h>

namespace kres::test {

// Every entry of a ZIP, decompressed; empty when it cannot be opened.
inline QMap<QString, QByteArray> ReadZip(const QString& path)
{
    QMap<QString, QByteArray> out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return out;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0)
            continue;
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f)
            continue;
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        data.truncate(got < 0 ? 0 : qsizetype(got));
        out.insert(QString::fromUtf8(st.name), data);
    }
    zip_close(z);
    return out;
}

// The compression method of one entry (ZIP_CM_DEFLATE, ...); -1 when missing.
inline int ZipEntryMethod(const QString& path, const QString& entry)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return -1;
    zip_stat_t st;
    const int method = zip_stat(z, entry.toUtf8().constData(), 0, &st) == 0 ? int(st.comp_method) : -1;
    zip_close(z);
    return method;
}

// The Unix mode of each entry as unpacking gives it its file (0 when the entry carries none).
inline QMap<QString, quint32> ZipEntryModes(const QString& path)
{
    QMap<QString, quint32> out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return out;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(z, zip_uint64_t(i), 0, &system, &attributes) == 0)
            out.insert(QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0)),
                       system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0);
    }
    zip_close(z);
    return out;
}

// `secret` as it is and as a JSON, URL or XML writer could put it.
inline QList<QByteArray> WrittenForms(const QString& secret)
{
    const QByteArray json = QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact);
    QByteArray unicodeEscaped;
    for (const QChar c : secret)
        unicodeEscaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
    return {secret.toUtf8(), json.mid(2, json.size() - 4), unicodeEscaped,
            secret.toUtf8().toPercentEncoding(), secret.toHtmlEscaped().toUtf8()};
}

} // namespace kres::test
