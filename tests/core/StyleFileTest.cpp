#include "core/views/StyleFile.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using kres::test::WriteFile;

namespace {

// Folder of the shipped .vsf files, taken from the KRES_SKIN_SOURCE_DIR macro.
const QString kSkin = QStringLiteral(KRES_SKIN_SOURCE_DIR);

QColor windowColour()
{
    // Active Window colour of the application palette, the role the tests use to see which palette
    // is installed.
    return QApplication::palette().color(QPalette::Active, QPalette::Window);
}

TEST(StyleFile, MissingFileSelectsTheBuiltInStyle)
{
    // Applying Dark first makes sure the fallback really clears a non-empty stylesheet and a
    // custom palette.
    ASSERT_TRUE(ApplyStyleFile(kSkin + "/Dark.vsf"));
    ASSERT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(ApplyStyleFile(kSkin + "/Nonexistent.vsf"));
    EXPECT_EQ(ActiveStyleName(), "Windows");
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    // The built-in style is Fusion with its standard palette and no stylesheet.
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_EQ(windowColour(), QApplication::style()->standardPalette().color(QPalette::Window));
}

TEST(StyleFile, ShippedStylesAreValidAndNamedLikeTheirFiles)
{
    // Every shipped style must parse, carry its file's base name and set at least ten palette
    // entries.
    const QStringList files = QDir(kSkin).entryList({"*.vsf"}, QDir::Files);
    ASSERT_GE(files.size(), 2);
    for (const QString& f : files) {
        const auto style = ReadStyleFile(kSkin + "/" + f);
        ASSERT_TRUE(style) << f.toStdString();
        // The options name a style, the program looks for "<name>.vsf".
        EXPECT_EQ(style->name, QFileInfo(f).completeBaseName());
        EXPECT_GE(style->palette.size(), 10) << f.toStdString();
    }
}

TEST(StyleFile, ValidFileSwitchesSheetAndPalette)
{
    ASSERT_TRUE(ApplyStyleFile(kSkin + "/Light.vsf"));
    EXPECT_EQ(ActiveStyleName(), "Light");
    EXPECT_EQ(windowColour(), QColor("#f3f4f6"));
    EXPECT_TRUE(qApp->styleSheet().contains("QTabBar::tab"));

    ASSERT_TRUE(ApplyStyleFile(kSkin + "/Dark.vsf"));
    EXPECT_EQ(ActiveStyleName(), "Dark");
    EXPECT_EQ(windowColour(), QColor("#2b2e33"));
    // Disabled Text gets its own colour, distinct from the active Text colour.
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::Text), QColor("#6f7680"));
    EXPECT_NE(QApplication::palette().color(QPalette::Active, QPalette::Text), QColor("#6f7680"));
}

TEST(StyleFile, InvalidFilesChangeNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(ApplyStyleFile(kSkin + "/Dark.vsf"));
    const QString sheet = qApp->styleSheet();
    struct Case
    {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"no header", "QWidget { color: red; }\n"},
        {"header not first", "\n/* @style Late */\nQWidget { color: red; }\n"},
        {"empty name", "/* @style */\nQWidget { color: red; }\n"},
        {"other directive first", "/* @palette Window #ff0000 */\n/* @style X */\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        const QString file = tmp.path() + "/" + c.name + ".vsf";
        ASSERT_TRUE(WriteFile(file, c.content));
        // Every case fails both to parse and to apply, and Dark's name and stylesheet stay active.
        EXPECT_FALSE(ReadStyleFile(file)) << c.name;
        EXPECT_FALSE(ApplyStyleFile(file)) << c.name;
        EXPECT_EQ(ActiveStyleName(), "Dark") << c.name;
        EXPECT_EQ(qApp->styleSheet(), sheet) << c.name;
    }
    // A folder of that name cannot be read as a style.
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/Folder.vsf"));
    EXPECT_FALSE(ApplyStyleFile(tmp.path() + "/Folder.vsf"));
    EXPECT_EQ(ActiveStyleName(), "Dark");
}

TEST(StyleFile, LoadedStyleIsReusedByName)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/Zkouška.vsf";
    // The name is non-ASCII; the unknown NoSuchRole and the unreadable Base colour are skipped
    // without rejecting the file, while Window still applies.
    ASSERT_TRUE(WriteFile(file, "\xEF\xBB\xBF/* @style Zkouška */\n/* @palette Window #102030 */\n"
                                "/* @palette NoSuchRole #000000 */\n/* @palette Base notacolour */\n"
                                "QLabel { color: #aa0000; }\n"));
    ASSERT_TRUE(ApplyStyleFile(file));
    EXPECT_EQ(ActiveStyleName(), "Zkouška");
    EXPECT_EQ(windowColour(), QColor("#102030"));

    ASSERT_TRUE(ApplyStyleFile(kSkin + "/Light.vsf"));
    ASSERT_TRUE(WriteFile(file, "/* @style Zkouška */\nQLabel { color: #00bb00; }\n"));
    // The file has changed on disk, yet applying it again reuses the style loaded earlier under
    // that name: the first sheet's #aa0000 and window #102030 come back, not the new sheet.
    ASSERT_TRUE(ApplyStyleFile(file));
    EXPECT_EQ(ActiveStyleName(), "Zkouška");
    EXPECT_TRUE(qApp->styleSheet().contains("#aa0000"));
    EXPECT_EQ(windowColour(), QColor("#102030"));
}

QWidget* sampleForm()
{
    // Builds a parentless widget with tabs, a form, a table, a progress bar and buttons, including
    // disabled, default and selected states, so that one screenshot covers most styled controls;
    // the caller owns it.
    auto* w = new QWidget;
    w->resize(640, 420);
    auto* outer = new QVBoxLayout(w);
    auto* tabs = new QTabWidget;
    outer->addWidget(tabs);
    auto* page = new QWidget;
    tabs->addTab(page, "Jednorázové podání");
    tabs->addTab(new QWidget, "Hromadné podání");
    tabs->addTab(new QWidget, "Přehled");
    auto* layout = new QHBoxLayout(page);

    auto* box = new QGroupBox("Adresát");
    auto* form = new QFormLayout(box);
    form->addRow("Jméno:", new QLineEdit("Jana Nováková"));
    auto* street = new QLineEdit;
    street->setPlaceholderText("Ulice a číslo");
    form->addRow("Ulice:", street);
    auto* country = new QComboBox;
    country->addItems({"Česká republika", "Slovensko"});
    form->addRow("Stát:", country);
    form->addRow("", new QCheckBox("Dodejka"));
    auto* radio = new QRadioButton("Doporučeně");
    radio->setChecked(true);
    form->addRow("", radio);
    auto* disabled = new QLineEdit("neupravitelné");
    disabled->setEnabled(false);
    form->addRow("Kód:", disabled);
    layout->addWidget(box);

    auto* right = new QVBoxLayout;
    auto* table = new QTableWidget(4, 3);
    table->setHorizontalHeaderLabels({"Soubor", "Stran", "Stav"});
    const char* rows[][3] = {{"faktura_01.pdf", "2", "Připraveno"},
                             {"faktura_02.pdf", "1", "Odesláno"},
                             {"smlouva.pdf", "5", "Chyba"},
                             {"výzva.pdf", "1", "Připraveno"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            table->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(rows[r][c])));
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setStretchLastSection(true);
    table->selectRow(1);
    right->addWidget(table);
    auto* progress = new QProgressBar;
    progress->setValue(62);
    right->addWidget(progress);
    auto* buttons = new QHBoxLayout;
    auto* send = new QPushButton("Odeslat");
    send->setDefault(true);
    buttons->addWidget(send);
    buttons->addWidget(new QPushButton("Uložit"));
    auto* off = new QPushButton("Storno");
    off->setEnabled(false);
    buttons->addWidget(off);
    right->addLayout(buttons);
    layout->addLayout(right, 1);
    return w;
}

TEST(StyleFile, ScreenshotStyles)
{
    for (const QString& style : {QString("Windows"), QString("Light"), QString("Dark")}) {
        ASSERT_TRUE(ApplyStyleFile(kSkin + "/" + style + ".vsf"));
        std::unique_ptr<QWidget> w(sampleForm());
        w->show();
        // Processing events lets the shown widget lay out and paint before its screenshot is
        // saved.
        QApplication::processEvents();
        EXPECT_TRUE(kres::test::SaveScreenshot(w.get(), "style_" + style));
    }
}

} // namespace
