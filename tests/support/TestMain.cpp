// Test entry: a QApplication on the offscreen platform so that widget and
// event-loop tests run without a screen.
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

// A test program that needs the program's own application object defines
// this function itself; its definition replaces this one.
__attribute__((weak)) std::unique_ptr<QApplication> KresMakeTestApplication(int& argc, char** argv)
{
    return std::make_unique<QApplication>(argc, argv);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    const std::unique_ptr<QApplication> app = KresMakeTestApplication(argc, argv);
    return RUN_ALL_TESTS();
}
