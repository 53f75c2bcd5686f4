/*
 * Embeds a form into a tab as a plain child widget. It reuses the tab's layout, or creates one
 * without margins or spacing, so the form fills the tab.
 */
#include "ui/views/Subform.h"

#include <QLayout>
#include <QVBoxLayout>

void EmbedAsSubform(QWidget* form, QWidget* tab)
{
    form->setParent(tab, Qt::Widget);
    form->setAutoFillBackground(false);
    QLayout* layout = tab->layout();
    if (!layout) {
        layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(form);
    form->move(0, 0);
}
