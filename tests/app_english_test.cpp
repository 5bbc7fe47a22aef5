// The English translation: the catalogue covers every text of the sources, the locale picks the
// language, and a window started in English shows no Chinese but the account's own names.
#include "monitor/alert_policy.h"
#include "monitor/monitoring_state.h"
#include "session/history_feed.h"
#include "settings/app_settings.h"
#include "tests/support/app_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/window_parts.h"
#include "ui/translation.h"
#include "views/about_dlg.h"
#include "views/account_dlg.h"
#include "views/chart_window.h"
#include "views/history_window.h"
#include "views/settings_dlg.h"

#include <QAbstractAxis>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSeries>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::test {
namespace {

// --- the catalogue ---

// One message of a .ts file whose translation is missing or no longer used.
struct CatalogueFault {
    // Stays empty, as does source, when the fault concerns the whole file and not one message.
    std::string context;
    std::string source;
    std::string why;
};

// A translation without text, or a plural translation with a form without text.
bool HasEmptyForm(const QDomElement& translation) {
    // Only plural messages have numerusform children. A message without them is judged by its own
    // text.
    const QDomNodeList forms = translation.elementsByTagName(QStringLiteral("numerusform"));
    if (forms.isEmpty()) {
        return translation.text().isEmpty();
    }
    // One empty form is enough: "%n item" for the singular with nothing for the plural would leave
    // the user a blank text.
    for (int k = 0; k < forms.count(); ++k) {
        if (forms.at(k).toElement().text().isEmpty()) {
            return true;
        }
    }
    return false;
}

// Goes through the messages of each context and gives at most one fault per message, in document
// order. A file that cannot be opened or parsed also gives a fault, so that an empty result means
// a catalogue was really read.
std::vector<CatalogueFault> CatalogueFaults(const QString& tsFile) {
    QFile file(tsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {{.why = "cannot read " + tsFile.toStdString()}};
    }
    QDomDocument document;
    if (!document.setContent(&file)) {
        return {{.why = "not XML"}};
    }
    std::vector<CatalogueFault> faults;
    const QDomNodeList contexts = document.elementsByTagName(QStringLiteral("context"));
    for (int c = 0; c < contexts.count(); ++c) {
        const QDomElement context = contexts.at(c).toElement();
        const QString name = context.firstChildElement(QStringLiteral("name")).text();
        // Stepping by tag name passes over the other children of a context, such as its name.
        for (QDomElement message = context.firstChildElement(QStringLiteral("message"));
             !message.isNull(); message = message.nextSiblingElement(QStringLiteral("message"))) {
            const QDomElement translation =
                message.firstChildElement(QStringLiteral("translation"));
            // An absent attribute reads as an empty string, and a finished translation has no
            // type.
            const QString type = translation.attribute(QStringLiteral("type"));
            const auto fault = [&](const char* why) {
                faults.push_back(
                    {.context = name.toStdString(),
                     .source =
                         message.firstChildElement(QStringLiteral("source")).text().toStdString(),
                     .why = why});
            };
            // The type is looked at first, so an unfinished message with an empty translation is
            // reported once, as unfinished, and not a second time as empty.
            if (!type.isEmpty()) {
                fault(type == QStringLiteral("unfinished") ? "unfinished" : "vanished or obsolete");
            } else if (HasEmptyForm(translation)) {
                fault("empty translation");
            }
        }
    }
    return faults;
}

// lupdate, run on the sources as the build runs it, into a copy of the catalogue.
QString UpdatedCatalogueCopy(const std::filesystem::path& folder) {
    // lupdate rewrites the file it is given, so it works on a copy and the catalogue in the source
    // tree stays unchanged.
    const QString copy = QString::fromStdString((folder / "zarvo_en.ts").string());
    QFile::copy(QStringLiteral(ZARVO_TS_FILE), copy);
    // QFile::copy carries the permissions over. A copy of a read-only catalogue would be read-only
    // too, and lupdate could not write to it.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    // The options and the source files each arrive from the build as one text joined by
    // semicolons, and lupdate needs them as separate arguments.
    QStringList arguments = QString::fromUtf8(ZARVO_LUPDATE_OPTIONS).split(QLatin1Char(';'));
    // Without -no-obsolete: a text gone from the sources shows as vanished.
    arguments.removeAll(QStringLiteral("-no-obsolete"));
    arguments += QString::fromUtf8(ZARVO_TRANSLATED_SOURCES).split(QLatin1Char(';'));
    // Must come after the sources: lupdate takes the names that follow -ts as catalogues.
    arguments << QStringLiteral("-ts") << copy;
    QProcess lupdate;
    lupdate.start(QStringLiteral(ZARVO_LUPDATE), arguments);
    // waitForFinished() is also false when the program could not be started or ran longer than 60
    // seconds.
    if (!lupdate.waitForFinished(60'000) || lupdate.exitCode() != 0) {
        // Records the failure but goes on; the copy is still returned and examined in whatever
        // state it is.
        ADD_FAILURE() << "lupdate failed: " << lupdate.readAllStandardError().toStdString();
    }
    return copy;
}

TEST(EnglishCatalogue, TranslatesEveryTextOfTheSourcesAndNothingElse) {
    const TempWorkDir folder;
    const std::vector<CatalogueFault> faults = CatalogueFaults(UpdatedCatalogueCopy(folder.path()));
    // One failure per message, so a single run lists everything that is left to translate.
    for (const CatalogueFault& fault : faults) {
        ADD_FAILURE() << fault.why << ": " << fault.context << " \"" << fault.source << '"';
    }
    EXPECT_TRUE(faults.empty());
}

// Checks the checker itself: without this, a CatalogueFaults that found nothing would let the test
// above pass. The sample has one message for each kind of fault, the last a plural whose second
// form is empty.
TEST(EnglishCatalogue, FindsAnUntranslatedText) {
    const TempWorkDir folder;
    const std::filesystem::path ts = folder.path() / "new.ts";
    QFile file(QString::fromStdString(ts.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
        "<TS version=\"2.1\" language=\"en\" sourcelanguage=\"zh_CN\"><context>"
        "<name>A</name><message><source>新</source>"
        "<translation type=\"unfinished\"></translation></message><message>"
        "<source>旧</source><translation type=\"vanished\">Old</translation></message>"
        "<message><source>空</source><translation></translation></message>"
        "<message numerus=\"yes\"><source>%n 个</source><translation><numerusform>"
        "%n item</numerusform><numerusform></numerusform></translation></message>"
        "</context></TS>\n");
    // Flushes the written text to disk before CatalogueFaults opens the same path through another
    // QFile.
    file.close();
    std::vector<std::string> why;
    for (const CatalogueFault& fault : CatalogueFaults(QString::fromStdString(ts.string()))) {
        why.push_back(fault.source + " " + fault.why);
    }
    EXPECT_THAT(why, testing::ElementsAre("新 unfinished", "旧 vanished or obsolete",
                                          "空 empty translation", "%n 个 empty translation"));
}

// --- the locale ---

struct LocaleCase {
    // In this and the next three members nullptr stands for a variable that is not set, and "" for
    // one set to nothing.
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    bool english;
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
    // Streaming a null character pointer is undefined behaviour, so unset variables are given a
    // text of their own.
    const auto shown = [](const char* value) { return value ? value : "(unset)"; };
    *out << "LANGUAGE=" << shown(c.language) << " LC_ALL=" << shown(c.lcAll)
         << " LC_MESSAGES=" << shown(c.lcMessages) << " LANG=" << shown(c.lang);
}

class LocaleTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTest, PicksEnglishOnlyWhenAsked) {
    const LocaleCase& c = GetParam();
    // The values are passed in, so no row touches the real environment. LANGUAGE goes first, and
    // its first language with texts decides: "zh_CN:en" stays Chinese despite an English LC_ALL,
    // while "fr:en" skips French and gives English. A LANGUAGE with no usable entry, such as
    // "fr:de", does not fall back to an English LANG. After it come LC_ALL, LC_MESSAGES and LANG,
    // where the first one set decides: LC_ALL "C" hides an English LANG.
    EXPECT_EQ(WantsEnglish(c.language, c.lcAll, c.lcMessages, c.lang), c.english);
}

// Each variable alone, gettext's order among them, the C locale and languages without texts.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleTest,
    testing::Values(LocaleCase{nullptr, nullptr, nullptr, nullptr, false},
                    LocaleCase{"", "", "", "", false},
                    LocaleCase{"en", nullptr, nullptr, nullptr, true},
                    LocaleCase{"en_GB:zh_CN", nullptr, nullptr, nullptr, true},
                    LocaleCase{"zh_CN:en", "en_US.UTF-8", nullptr, nullptr, false},
                    LocaleCase{":en", nullptr, nullptr, nullptr, true},
                    LocaleCase{"fr:en", nullptr, nullptr, "fr_FR.UTF-8", true},
                    LocaleCase{"fr:de", nullptr, nullptr, "en_US.UTF-8", false},
                    LocaleCase{nullptr, "en_US.UTF-8", nullptr, nullptr, true},
                    LocaleCase{nullptr, nullptr, "en_US.UTF-8", nullptr, true},
                    LocaleCase{nullptr, nullptr, nullptr, "en_US.UTF-8", true},
                    LocaleCase{nullptr, nullptr, nullptr, "zh_CN.UTF-8", false},
                    LocaleCase{nullptr, "C.UTF-8", "en_US.UTF-8", nullptr, false},
                    LocaleCase{nullptr, nullptr, "zh_CN.UTF-8", "en_US.UTF-8", false},
                    LocaleCase{nullptr, "en_US.UTF-8", "zh_CN.UTF-8", nullptr, true},
                    LocaleCase{nullptr, nullptr, "en_GB.UTF-8", "zh_CN.UTF-8", true},
                    LocaleCase{nullptr, nullptr, nullptr, "de_DE.UTF-8", false},
                    LocaleCase{"fr", nullptr, "en_US.UTF-8", nullptr, false},
                    LocaleCase{nullptr, "C", nullptr, "en_US.UTF-8", false},
                    LocaleCase{nullptr, nullptr, nullptr, "POSIX", false},
                    LocaleCase{"en", nullptr, nullptr, "C.UTF-8", true},
                    LocaleCase{"en_US", nullptr, nullptr, "zh_CN.UTF-8", true}));

// Whether the program's texts come out in English now, as the user reads them.
bool ShowsEnglish() {
    // translate() returns the source text when no installed catalogue has a translation, so a
    // difference means English is in use. This relies on the catalogue keeping this text in the
    // context MainWindow.
    return QCoreApplication::translate("MainWindow", "确定退出吗?") !=
           QStringLiteral("确定退出吗?");
}

// --- texts composed of parts ---

TEST(EnglishStateText, ComposesNumbersTimesAndPluralsInEnglish) {
    // Kept in a named variable so that it lives as long as the texts below are asked for.
    const Translations translations(*QCoreApplication::instance(), true);
    ASSERT_TRUE(ShowsEnglish());
    // One moment serves for both recording and describing the states, so the expected clock text
    // cannot differ by a minute that passed in between.
    const auto now = MonitoringState::Clock::now();
    const std::string clock = LocalClockText(now);
    const auto english = [&](const MonitoringState& state) {
        return Translated(state.describe(now)).toStdString();
    };
    MonitoringState state;
    EXPECT_EQ(english(state), "Not monitoring");
    state.refreshSucceeded(12, 0, now);
    EXPECT_EQ(english(state), "All OK (12 tasks)");
    // A count of 1 has to choose the singular form, "1 task", where 12 gave "12 tasks".
    state.refreshSucceeded(1, 0, now);
    EXPECT_EQ(english(state), "All OK (1 task)");
    state.refreshSucceeded(12, 1, now);
    EXPECT_EQ(english(state), "1 task failing");
    // The last argument is the number of muted tasks among the failing ones, so 2 and 1 give "2
    // tasks failing (1 muted)".
    state.refreshSucceeded(12, 2, now, 1);
    EXPECT_EQ(english(state), "2 tasks failing (1 muted)");
    // The same state object is used on purpose: the earlier successful refresh supplies the time
    // after "showing data of".
    state.refreshFailed(FetchOutcome::Unreachable, 0, true, now);
    EXPECT_EQ(english(state), "Cannot reach the monitoring service (since " + clock +
                                  ", showing data of " + clock + ")");
    // text() stays Chinese although English is installed; only what goes through Translated()
    // follows the interface's language.
    EXPECT_EQ(state.text(now),
              "无法连接监控宝服务器（自 " + clock + " 起，显示 " + clock + " 的数据）");
    EXPECT_EQ(Translated(StartFailure({.httpStatus = 503, .outcome = FetchOutcome::ServiceError}))
                  .toStdString(),
              "The monitoring service returned an error (HTTP 503), please try again later!");
    EXPECT_EQ(
        Translated(DescribeNotification({.failing = {"A", "B"}, .recovered = {"C"}})).toStdString(),
        "A, B\nRecovered: C");
}

// --- the windows ---

bool IsHan(QChar c) {
    // Besides ideographs such as 新 (U+65B0), this counts CJK punctuation like 。 (U+3002) and
    // full-width forms like （ (U+FF08), which would look just as out of place in an English
    // sentence.
    const char16_t u = c.unicode();
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

// Every text a window shows, with where it was found.
class ShownTexts {
public:
    void add(const QString& where, const QString& text) {
        // Leaving out empty texts makes size() a count of texts a user could really read.
        if (!text.isEmpty()) {
            m_texts.push_back({where, text});
        }
    }

    void addWidgetTree(const QWidget& top) {
        // findChildren() gives the descendants at every depth but not the widget it is called on,
        // so the top one is added by itself.
        addWidget(top);
        for (const QWidget* widget : top.findChildren<QWidget*>()) {
            addWidget(*widget);
        }
    }

    void addMenu(const QString& where, const QMenu& menu) {
        for (const QAction* action : menu.actions()) {
            addAction(where, *action);
        }
    }

    // The texts with a Han character, once the allowed names are taken out.
    std::vector<std::string> chinese(const std::vector<QString>& allowed) const {
        std::vector<std::string> found;
        for (const auto& [where, text] : m_texts) {
            // Works on a copy, so the text reported below is the full one, with the allowed names
            // still in it. A tip made of an allowed name and " OK" leaves just " OK" and passes.
            QString rest = text;
            for (const QString& name : allowed) {
                rest.remove(name);
            }
            if (std::any_of(rest.begin(), rest.end(), IsHan)) {
                found.push_back(where.toStdString() + ": " + text.toStdString());
            }
        }
        return found;
    }

    // Lets a test make sure that enough was collected; an empty collection would contain no
    // Chinese either.
    std::size_t size() const { return m_texts.size(); }

private:
    void addAction(const QString& where, const QAction& action) {
        add(where + QStringLiteral(" action"), action.text());
        add(where + QStringLiteral(" action tip"), action.toolTip());
        // addMenu() and addAction() call each other, so submenus are followed to any depth.
        if (const QMenu* sub = action.menu()) {
            addMenu(where, *sub);
        }
    }

    void addWidget(const QWidget& widget) {
        // A widget without an object name is reported by its class, so that a finding can still be
        // traced.
        const QString where = widget.objectName().isEmpty()
                                  ? QString::fromUtf8(widget.metaObject()->className())
                                  : widget.objectName();
        add(where + QStringLiteral(" title"), widget.windowTitle());
        add(where + QStringLiteral(" tip"), widget.toolTip());
        add(where + QStringLiteral(" accessible"), widget.accessibleName());
        add(where + QStringLiteral(" description"), widget.accessibleDescription());
        for (const QAction* action : widget.actions()) {
            addAction(where, *action);
        }
        // The first matching class decides which texts are read. QAbstractButton covers push
        // buttons and check boxes alike, and QAbstractItemView covers trees, tables and lists.
        if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
            add(where, button->text());
        } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
            add(where, label->text());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
            add(where, group->title());
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
            add(where, edit->text());
            add(where + QStringLiteral(" placeholder"), edit->placeholderText());
        } else if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
            // Reads the entries of the closed list as well, not just the one selected.
            for (int i = 0; i < combo->count(); ++i) {
                add(where + QStringLiteral(" item"), combo->itemText(i));
            }
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget)) {
            if (view->model()) {
                addModel(where, *view->model(), QModelIndex());
            }
        }
    }

    // Walks the model and not the screen, so rows scrolled out of sight or below a collapsed
    // branch count too.
    void addModel(const QString& where, const QAbstractItemModel& model,
                  const QModelIndex& parent) {
        // The headings belong to the whole model, so they are read once, at the root, and not
        // again for each branch.
        if (!parent.isValid()) {
            for (int column = 0; column < model.columnCount(); ++column) {
                add(where + QStringLiteral(" heading"),
                    model.headerData(column, Qt::Horizontal).toString());
            }
        }
        for (int row = 0; row < model.rowCount(parent); ++row) {
            for (int column = 0; column < model.columnCount(parent); ++column) {
                const QModelIndex index = model.index(row, column, parent);
                add(where + QStringLiteral(" cell"), index.data(Qt::DisplayRole).toString());
                add(where + QStringLiteral(" cell tip"), index.data(Qt::ToolTipRole).toString());
            }
            // Children are looked for below column 0, where Qt's item models keep them. A row
            // without children has a row count of 0, which ends the recursion.
            addModel(where, model, model.index(row, 0, parent));
        }
    }

    // Holds copies of the texts, so a menu or window may be closed before chinese() is called.
    std::vector<std::pair<QString, QString>> m_texts;
};

// The main window in English against the demo service, monitoring the demo account.
class EnglishWindowTest : public testing::Test {
protected:
    // The members are complete when this body runs, so the language is already chosen when the
    // window is filled.
    EnglishWindowTest() {
        h.dialog->setHistory(&history);
        h.initDialog();
        h.startMonitoring();
    }

    // The account's name and its tasks' names: the only Chinese an English window shows.
    std::vector<QString> accountNames() const {
        // Taken from the running window, so the list follows whatever account and tasks the demo
        // service supplies.
        std::vector<QString> names{UserNameEdit(*h.dialog)->text()};
        for (const std::string& name : h.taskItems()) {
            names.push_back(QString::fromStdString(name));
        }
        return names;
    }

    // The order of these members matters. The variables must be set before
    // EnvironmentWantsEnglish() reads them for translations, and the folder must exist before
    // history opens its file there. Destruction runs backwards, so the window in h goes before the
    // history it points to, and the environment is restored last.
    ScopedEnv m_language{"LANGUAGE", "en_US:en"};
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", std::nullopt};
    Translations translations{*QCoreApplication::instance(), EnvironmentWantsEnglish()};
    TempWorkDir historyFolder;
    HistoryFeed history{historyFolder.path() / "history.db", 30};
    AppFixture h;
};

// The window's minimum grows until every label and button of its layout shows whole, and none
// covers another.
TEST_F(EnglishWindowTest, EveryLabelAndButtonShowsWhole) {
    ASSERT_TRUE(ShowsEnglish());
    QWidget& dialog = *h.dialog;
    std::vector<QWidget*> controls;
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A group box surrounds other controls and would count as covering them; children without
        // a controlId are not controls of the layout.
        if (qobject_cast<QGroupBox*>(child) || !child->property("controlId").isValid()) {
            continue;
        }
        controls.push_back(child);
        const QString name = child->objectName();
        const QFontMetrics metrics = child->fontMetrics();
        const auto textWidth = [&metrics](const QString& text) {
            // With this flag the & that marks a shortcut key is not measured as a character.
            return metrics.size(Qt::TextShowMnemonic, text).width();
        };
        // Rich text is left out because its markup would be measured as if it were shown.
        if (auto* label = qobject_cast<QLabel*>(child);
            label && label->textFormat() != Qt::RichText && !label->text().isEmpty()) {
            EXPECT_GE(label->width(), textWidth(label->text())) << name.toStdString();
        } else if (auto* box = qobject_cast<QCheckBox*>(child)) {
            // A check box has to fit more than its words: a text 100 pixels wide needs a box of at
            // least 116. A push button below needs 104.
            EXPECT_GE(box->width(), textWidth(box->text()) + 16) << name.toStdString();
        } else if (auto* button = qobject_cast<QPushButton*>(child)) {
            EXPECT_GE(button->width(), textWidth(button->text()) + 4) << name.toStdString();
        }
        EXPECT_TRUE(dialog.rect().contains(child->geometry())) << name.toStdString();
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Starting at i + 1 compares each pair once and no control with itself; three controls
        // give the pairs 0-1, 0-2 and 1-2.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << " covers "
                << controls[j]->objectName().toStdString();
        }
    }
}

TEST_F(EnglishWindowTest, ShowsNoChineseButTheAccountsNames) {
    ASSERT_TRUE(ShowsEnglish());
    ASSERT_TRUE(IsMonitoring(*h.dialog));
    // Without tasks the tree, the report list and the context menu used below would have nothing
    // to show.
    ASSERT_GT(h.taskItems().size(), 0U);
    // A task's report in the list under the tree.
    QTreeWidgetItem* root = TaskTree(*h.dialog)->topLevelItem(0);
    TaskTree(*h.dialog)->setCurrentItem(root->child(0));
    Settle(*h.dialog);

    ShownTexts shown;
    shown.addWidgetTree(*h.dialog);
    shown.addMenu(QStringLiteral("trayMenu"), *TrayMenu(*h.dialog));
    // An icon in the tray is not a widget of the window, so the walk over the widget tree does not
    // reach its tip.
    shown.add(QStringLiteral("tray tip"), TrayIcon(*h.dialog)->toolTip());
    for (const ShownBox& box : h.boxes.boxes()) {
        shown.add(QStringLiteral("box"), QString::fromStdString(box.text));
        shown.add(QStringLiteral("box caption"), QString::fromStdString(box.caption));
    }
    // The task's context menu, and the chart it opens, with the chart's axes and series.
    h.dialog->show();
    QTreeWidget& tree = *TaskTree(*h.dialog);
    // The item's rectangle is given in viewport coordinates and is empty for an item out of view,
    // so the window is shown and the item scrolled into view before its centre is taken.
    tree.scrollToItem(root->child(0));
    const QPoint at = tree.visualItemRect(root->child(0)).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
    // Sent to the viewport, the widget a real right click would land on, with the position in its
    // coordinates.
    QCoreApplication::sendEvent(tree.viewport(), &menuEvent);
    AppFixture::processEvents();
    // The menu is still open at this point, which is why its texts can be read and its action
    // triggered before it is closed.
    auto* taskMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(taskMenu, nullptr);
    shown.addMenu(QStringLiteral("menuTaskTree"), *taskMenu);
    taskMenu->findChild<QAction*>(QStringLiteral("actionChart"))->trigger();
    taskMenu->close();
    Settle(*h.dialog);
    const QList<ChartWindow*> charts = h.dialog->findChildren<ChartWindow*>();
    ASSERT_EQ(charts.size(), 1);
    shown.addWidgetTree(*charts.front());
    // Axis titles and series names are drawn in the chart's scene and are not widgets, so they are
    // added one by one.
    for (const QAbstractAxis* axis : ChartOf(*charts.front())->axes()) {
        shown.add(QStringLiteral("chart axis"), axis->titleText());
    }
    for (const QAbstractSeries* series : ChartOf(*charts.front())->series()) {
        shown.add(QStringLiteral("chart series"), series->name());
    }
    // Built but not shown; its texts are in place after construction.
    const CAboutDlg about(h.dialog.get());
    shown.addWidgetTree(about);
    // Opened without a parent, so the pointer owns it, and it is gone before the fixture destroys
    // history.
    const std::unique_ptr<HistoryWindow> historyWindow(ShowHistoryWindow(history, nullptr));
    Settle(*h.dialog);
    shown.addWidgetTree(*historyWindow);

    EXPECT_THAT(shown.chinese(accountNames()), testing::IsEmpty());
    EXPECT_GT(h.boxes.boxes().size(), 0U);  // the demo account's failing tasks were alerted
    // Guards the check for Chinese against passing because hardly any text was collected.
    EXPECT_GT(shown.size(), 40U);
    // Monitoring is running here, so this also fixes that the button keeps its wording meanwhile.
    EXPECT_EQ(StartButton(*h.dialog)->text().toStdString(), "Start monitoring");
}

TEST_F(EnglishWindowTest, SettingsDialogShowsNoChinese) {
    const auto dialog = OpenSettingsDialog(*h.dialog);
    CSettingsDlg& settings = *dialog;
    settings.findChild<QPushButton*>(QStringLiteral("btnTestConnection"))->click();
    QElapsedTimer waited;
    waited.start();
    // The answer arrives through the event loop, so waiting has to process events. Each pass
    // handles them for up to 20 ms and then sleeps 5 ms; after 60 seconds the loop gives up, and
    // the check of the result label fails.
    while (settings.isTestingConnection() && waited.elapsed() < 60'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Changed only after the connection test has ended, because that test needs the working
    // address. The bad scheme brings up the dialog's refusal, so that its text is examined too.
    settings.findChild<QLineEdit*>(QStringLiteral("editApiBase"))
        ->setText(QStringLiteral("ftp://x"));
    QCoreApplication::processEvents();

    ShownTexts shown;
    shown.addWidgetTree(settings);
    EXPECT_THAT(shown.chinese(accountNames()), testing::IsEmpty());
    // The result of the finished test stays on show although the address has changed since.
    EXPECT_EQ(
        settings.findChild<QLabel*>(QStringLiteral("labelConnectionResult"))->text().toStdString(),
        "Connected: " + std::to_string(h.taskItems().size()) + " tasks");
}

// The account list with an account that is off, and the account dialog with every refusal on
// show; the delete question.
TEST_F(EnglishWindowTest, AccountDialogsShowNoChinese) {
    AppSettings withAccounts = h.dialog->settings();
    withAccounts.accounts = {
        {.userName = "second", .apiBase = "http://h.example", .enabled = false}};
    // Applied before the dialog is opened, so that its account list already contains the entry
    // that is off.
    h.dialog->session().applySettings(withAccounts);
    const auto dialog = OpenSettingsDialog(*h.dialog);
    CSettingsDlg& settings = *dialog;
    settings.findChild<QPushButton*>(QStringLiteral("btnAddAccount"))->click();
    auto* account = settings.findChild<CAccountDlg*>();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->windowTitle().toStdString(), "Add account");
    // The name and the other fields are left as they are, so accept() meets several things to
    // refuse and the dialog stays open with its messages.
    account->findChild<QLineEdit*>(QStringLiteral("editAccountApiBase"))
        ->setText(QStringLiteral("ftp://x"));
    account->accept();
    ShownTexts shown;
    shown.addWidgetTree(settings);
    shown.addWidgetTree(*account);
    EXPECT_THAT(shown.chinese(accountNames()), testing::IsEmpty());

    // Set before the click, because the question is answered as soon as it is asked; No keeps the
    // account.
    h.boxes.setAnswer(QMessageBox::No);
    // The account dialog has to be closed before the settings dialog behind it is used again.
    account->reject();
    settings.findChild<QPushButton*>(QStringLiteral("btnDeleteAccount"))->click();
    ASSERT_FALSE(h.boxes.boxes().empty());
    EXPECT_EQ(h.boxes.boxes().back().text,
              "Delete the account second and the data downloaded for it?");
}

TEST(ChineseWindow, StaysChineseWithoutEnglishInTheLocale) {
    // LANGUAGE outranks LC_MESSAGES, so the English value on the next line must have no effect.
    const ScopedEnv language{"LANGUAGE", "zh_CN:zh"};
    const ScopedEnv messages{"LC_MESSAGES", "en_US.UTF-8"};
    const Translations translations(*QCoreApplication::instance(), EnvironmentWantsEnglish());
    EXPECT_FALSE(ShowsEnglish());
    AppFixture h;
    h.dialog->OnInitDialog();
    Settle(*h.dialog);
    EXPECT_EQ(StartButton(*h.dialog)->text().toStdString(), "开始监控");
    EXPECT_EQ(Translated(MonitoringState{}.describe(MonitoringState::Clock::now())).toStdString(),
              "未开始监控");
}

// Qt's own box buttons speak the interface's language: 确定, 是 and 否 under Chinese.
TEST(ChineseWindow, BoxButtonsAreChinese) {
    const ScopedEnv language{"LANGUAGE", std::nullopt};
    const ScopedEnv all{"LC_ALL", std::nullopt};
    const ScopedEnv lang{"LANG", "zh_CN.UTF-8"};
    const Translations translations(*QCoreApplication::instance(), EnvironmentWantsEnglish());
    const auto shown = [](QMessageBox::StandardButtons buttons) {
        // The box is never opened; its standard buttons have their texts as soon as it is built.
        QMessageBox box(QMessageBox::Question, QStringLiteral("标题"), QStringLiteral("文字"),
                        buttons);
        QStringList texts;
        for (QAbstractButton* button : box.buttons()) {
            // "是(&Y)" reads 是 with Y as its key.
            texts << button->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        }
        // The order of the buttons depends on the platform's style. Sorted by code point, 否
        // (U+5426) comes before 是 (U+662F).
        texts.sort();
        return texts.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(shown(QMessageBox::Ok), "确定");
    EXPECT_EQ(shown(QMessageBox::Yes | QMessageBox::No), "否 是");
}

// LANG alone, as many desktops set it, gives the English interface, Qt's texts included.
TEST(EnglishWindow, FollowsLangAlone) {
    // The three variables that outrank LANG are unset, since values from the machine running the
    // test would otherwise decide.
    const ScopedEnv language{"LANGUAGE", std::nullopt};
    const ScopedEnv all{"LC_ALL", std::nullopt};
    const ScopedEnv messages{"LC_MESSAGES", std::nullopt};
    const ScopedEnv lang{"LANG", "en_US.UTF-8"};
    const Translations translations(*QCoreApplication::instance(), EnvironmentWantsEnglish());
    EXPECT_TRUE(ShowsEnglish());
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("t"),
                    QMessageBox::Yes | QMessageBox::No);
    // Button texts may carry an & for the shortcut key, which is removed before comparing.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')).toStdString(), "Yes");
}

}  // namespace
}  // namespace zarvo::test
