/*
 * Builds the fixed-size about dialog: a 64-pixel icon beside a column with the program caption, a
 * legal line and a grid of version, web and service-info labels. The two link labels do not open
 * links through Qt. Each activated link goes to m_opener, which starts as the desktop opener and
 * can be replaced by SetUrlOpener, and only after THtmlView::MayOpen accepts the URL.
 */
#include "ui/views/OProgramu.h"

#include "core/AppInfo.h"
#include "ui/views/Resources.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Both the URL and the text are escaped, so neither can break out of the anchor; an ampersand in
// the URL becomes &amp; inside the href.
QString linkHtml(const QString& url, const QString& text)
{
    return QStringLiteral("<a href=\"") + url.toHtmlEscaped() + QStringLiteral("\">") + text.toHtmlEscaped() +
           QStringLiteral("</a>");
}

} // namespace

TOProgramu::TOProgramu(QWidget* parent) : QDialog(parent), m_opener(THtmlView::DesktopOpener())
{
    // Must come before the icon resource is loaded below.
    kres::ui::InitResources();
    setObjectName(QStringLiteral("OProgramu"));
    setWindowTitle(QStringLiteral("O programu"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(432, 160);

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(kres::app::IconResource()).pixmap(64, 64));
    icon->setFixedSize(64, 64);

    auto* name = new QLabel(kres::app::Caption(), this);
    QFont nameFont(QStringLiteral("Tahoma"), 24, QFont::Bold);
    name->setFont(nameFont);

    auto* legal = new QLabel(QStringLiteral("© 2025 Tamborix s.r.o. Všechna práva vyhrazena."), this);
    QFont small = legal->font();
    // Nine tenths of the label's default size, so a 10-point default becomes 9 points.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    legal->setFont(small);

    lblVersion = new QLabel(kres::app::Version(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblWeb = new QLabel(linkHtml(kres::app::WebUrl(), QStringLiteral("www.kresvolin.cz")), this);
    lblInfo = new QLabel(linkHtml(kres::app::ServiceInfoUrl(),
                                  QStringLiteral("Informace o službě, Obchodní podmínky, Ceník, FAQ")),
                         this);
    for (QLabel* l : {lblWeb, lblInfo}) {
        l->setTextFormat(Qt::RichText);
        // Keeps Qt from opening links itself, so every click passes through the opener and MayOpen
        // checks in the lambda below.
        l->setOpenExternalLinks(false);
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(l, &QLabel::linkActivated, this, [this](const QString& link) {
            // An opener emptied through SetUrlOpener turns clicks into no-ops.
            if (m_opener && THtmlView::MayOpen(QUrl(link)))
                m_opener(QUrl(link));
        });
    }

    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(8);
    facts->setVerticalSpacing(2);
    facts->addWidget(new QLabel(QStringLiteral("Verze programu:"), this), 0, 0);
    facts->addWidget(lblVersion, 0, 1);
    facts->addWidget(new QLabel(QStringLiteral("Web:"), this), 1, 0);
    facts->addWidget(lblWeb, 1, 1);
    // The info link takes row 2 across both columns, under the captions and their values.
    facts->addWidget(lblInfo, 2, 0, 1, 2);
    facts->setColumnStretch(1, 1);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(name);
    text->addWidget(legal);
    text->addSpacing(6);
    text->addLayout(facts);
    text->addStretch(1);

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(14, 12, 14, 10);
    top->setSpacing(14);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
}
