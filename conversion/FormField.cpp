/*
 * Loads the form's field descriptions from the kvarn_form table and fills in their values. Visible
 * fields take values from the user's inputs and hidden ones take fixed values from TPevneHodnoty.
 * CollectFieldValues, FieldValue and HasField all match fields by trimmed FieldName. NovyXmlSoubor
 * builds XML file names from the current second plus six random letters, unique within that second
 * across threads.
 */
#include "conversion/FormField.h"

#include "db/Sqlite.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <optional>

namespace kres::kvarn {

TFormFields LoadFormFields(TDbConnection& conn)
{
    TFormFields out;
    TDbStatement st(conn,
                    QStringLiteral("SELECT name,name_xml,name_sql,type,length,visible FROM kvarn_form"));
    while (st.Step()) {
        TFormField f;
        f.FieldName = st.Text(0);
        f.XmlName = st.Text(1);
        f.SqlName = st.Text(2);
        const qint64 type = st.Int(3);
        // A stored type outside mftString..mftBoolean falls back to mftString.
        f.FieldType = type >= mftString && type <= mftBoolean ? TMyFieldType(type) : mftString;
        f.FieldLength = int(st.Int(4));
        f.Visible = quint8(st.Int(5));
        out << f;
    }
    return out;
}

namespace {

// Maps the key of a hidden field to its fixed value; an unknown key gives nullopt, and the caller
// stores empty text for it. Two keys both give the archive type, and the status members are
// constants.
std::optional<QString> PevnaHodnota(const QString& key, const TPevneHodnoty& p)
{
    if (key == QLatin1String("typvyplatneho"))
        return p.typvyplatneho;
    if (key == QLatin1String("typtisku"))
        return QString::number(p.typtisku);
    if (key == QLatin1String("cbArchivace") || key == QLatin1String("archivace_typ"))
        return QString::number(p.archivace);
    if (key == QLatin1String("druh_zasilky"))
        return p.druh_zasilky;
    if (key == QLatin1String("sluzba_apost"))
        return p.sluzba_apost;
    if (key == QLatin1String("pstran"))
        return p.pstran;
    if (key == QLatin1String("plistu"))
        return p.plistu;
    if (key == QLatin1String("xmlsoubor"))
        return p.xmlsoubor;
    if (key == QLatin1String("kodzak"))
        return p.kodzak;
    if (key == QLatin1String("uzivatel"))
        return p.uzivatel;
    if (key == QLatin1String("status_code"))
        return QStringLiteral("10");
    if (key == QLatin1String("status_message"))
        return QStringLiteral("Uložen XML soubor. Čekání na stav.");
    if (key == QLatin1String("typ_zalozeni"))
        return QString::number(p.typZalozeni);
    if (key == QLatin1String("rzcbISO"))
        return p.iso;
    return std::nullopt;
}

} // namespace

void CollectFieldValues(TFormFields& fields, const QHash<QString, QString>& vstupy,
                        const TPevneHodnoty& pevne)
{
    for (TFormField& f : fields) {
        const QString key = f.FieldName.trimmed();
        // Only Visible exactly 1 reads the inputs, where a missing key gives empty text; any other
        // value takes the fixed value.
        if (f.Visible == 1)
            f.Value = vstupy.value(key);
        else
            f.Value = PevnaHodnota(key, pevne).value_or(QString());
    }
}

QString FieldValue(const TFormFields& fields, const QString& name)
{
    // The first field with that name wins; no match gives empty text.
    for (const TFormField& f : fields)
        if (f.FieldName.trimmed() == name)
            return f.Value;
    return {};
}

bool HasField(const TFormFields& fields, const QString& name)
{
    for (const TFormField& f : fields)
        if (f.FieldName.trimmed() == name)
            return true;
    return false;
}

QString NovyXmlSoubor(const QDateTime& now)
{
    static const QString kPismena = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Names of the current second already handed out.
    static QMutex mutex;
    static QString second;
    static QSet<QString> issued;

    // The 12-digit stamp has second resolution, so names differ between seconds even without the
    // set.
    const QString stamp = now.toString(QStringLiteral("yyMMddhhmmss"));
    QMutexLocker lock(&mutex);
    // A new second forgets the names issued before it, which keeps the set small.
    if (stamp != second) {
        second = stamp;
        issued.clear();
    }
    QString name;
    // Draws again while the name is taken; with 52 letters in six places a clash within one second
    // is rare.
    do {
        name = stamp;
        for (int i = 0; i < 6; ++i)
            name += kPismena.at(int(QRandomGenerator::global()->bounded(kPismena.size())));
        name += QStringLiteral(".xml");
    } while (issued.contains(name));
    issued.insert(name);
    return name;
}

} // namespace kres::kvarn
