/*
 * Builds the change-log window: a read-only text browser filling the whole dialog, loaded with
 * HTML from the views' resource bundle.
 */
#include "ui/views/PopisZmen.h"

#include "ui/views/Resources.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

TPopisZmen::TPopisZmen(QWidget* parent) : QDialog(parent)
{
    kres::ui::InitResources();
    setObjectName(QStringLiteral("PopisZmen"));
    setWindowTitle(QStringLiteral("Popis změn"));
    resize(814, 477);

    rchedtZmeny = new QTextBrowser(this);
    rchedtZmeny->setObjectName(QStringLiteral("rchedtZmeny"));
    rchedtZmeny->setReadOnly(true);
    // A clicked link does not make the browser navigate away from the change log.
    rchedtZmeny->setOpenLinks(false);
    rchedtZmeny->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rchedtZmeny->setFont(QFont(QStringLiteral("Tahoma"), 8));

    // Relies on InitResources above; if the resource cannot be opened, the browser stays empty and
    // no error is shown.
    QFile res(QStringLiteral(":/kres/ui/PopisZmen.html"));
    if (res.open(QIODevice::ReadOnly))
        rchedtZmeny->setHtml(QString::fromUtf8(res.readAll()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rchedtZmeny);
}
