#include "server/LoginAnswer.h"

#include <QDomDocument>

#include <stdexcept>

namespace kres::server {
namespace {

struct TBadAnswer : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The element `name` of the answer: the root's own child when there is one,
// else the first one anywhere below the root (so `kvarn/opravneni` never
// stands in for the root's `opravneni`).
QDomElement AnswerElement(const QDomElement& root, const QString& name)
{
    const QDomElement direct = root.firstChildElement(name);
    if (!direct.isNull())
        return direct;
    return root.elementsByTagName(name).item(0).toElement();
}

QString RequiredText(const QDomElement& root, const QString& name)
{
    const QDomElement e = AnswerElement(root, name);
    if (e.isNull())
        throw TBadAnswer("missing element");
    return e.text();
}

} // namespace

TLoginAnswer CtiPrihlaseni(const QByteArray& answer, const TCancelled& cancelled)
{
    TLoginAnswer a;
    try {
        QDomDocument doc;
        if (!ParseXmlAnswer(answer, doc, nullptr, cancelled))
            return a;
        const QDomElement root = doc.documentElement();
        // Without the verdict the answer says nothing about the password.
        if (RequiredText(root, QStringLiteral("check")) != QLatin1String("true")) {
            a.vysledek = TLoginAnswer::Odmitnuto;
            return a;
        }
        a.jmeno = RequiredText(root, QStringLiteral("jmeno"));
        a.prijmeni = RequiredText(root, QStringLiteral("prijmeni"));
        a.kodzak = RequiredText(root, QStringLiteral("kodzak"));
        a.idregistrace = RequiredText(root, QStringLiteral("idregistrace"));
        a.typzak = RequiredText(root, QStringLiteral("typzak"));
        a.spojcislo = RequiredText(root, QStringLiteral("spojcislo"));
        a.opravneni = RequiredText(root, QStringLiteral("opravneni"));
        const QDomElement kvarn =
            root.firstChildElement(QStringLiteral("kvarn")).firstChildElement(QStringLiteral("opravneni"));
        a.maKvarnOpravneni = !kvarn.isNull();
        if (a.maKvarnOpravneni)
            a.kvarnOpravneni = kvarn.text();
        a.vysledek = TLoginAnswer::Prijato;
    } catch (const TBadAnswer&) {
        a = TLoginAnswer();
    }
    return a;
}

} // namespace kres::server
