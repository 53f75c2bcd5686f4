/*
 * Tests TLibraryLoader, which tries a list of library names in order and keeps the first that
 * loads. Resolve fills a typed function pointer and Symbol returns a raw address. Both load the
 * library on first use when Load was not called, and concurrent first uses from several threads
 * load it once.
 */
#include "platform/LibraryLoader.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace kres::platform;

namespace {

// zlib is on every system this program runs on (Qt needs it).
const QString kZlib = QStringLiteral("libz.so.1");

TEST(LibraryLoader, FirstNameThatLoadsIsKeptAndItsFunctionsWork)
{
    // The first name cannot load, so the loader moves on to zlib.
    TLibraryLoader lib({QStringLiteral("libkres-no-such-library.so.7"), kZlib});
    ASSERT_TRUE(lib.Load()) << lib.ErrorString().toStdString();
    EXPECT_EQ(lib.FileName(), kZlib);
    EXPECT_TRUE(lib.ErrorString().isEmpty());

    const char* (*version)() = nullptr;
    ASSERT_TRUE(lib.Resolve(version, "zlibVersion"));
    // A call through the resolved pointer works and returns the version text.
    EXPECT_EQ(version()[0], '1');
}

TEST(LibraryLoader, ErrorsNameTheLibraryOrTheMissingFunction)
{
    TLibraryLoader missing(
        {QStringLiteral("libkres-no-such-library.so.7"), QStringLiteral("libkres-other.so")});
    EXPECT_FALSE(missing.Load());
    EXPECT_FALSE(missing.IsLoaded());
    const QString error = missing.ErrorString();
    EXPECT_TRUE(error.contains("libkres-no-such-library.so.7")) << error.toStdString();
    // The error lists every name that was tried.
    EXPECT_TRUE(error.contains("libkres-other.so"))
        << "every name tried is reported: " << error.toStdString();
    void (*fn)() = nullptr;
    // Nothing loaded, so no function can be resolved.
    EXPECT_FALSE(missing.Resolve(fn, "anything"));

    TLibraryLoader zlib({kZlib});
    // Resolve loads zlib on demand, fails on the unknown name, leaves fn null and names both the
    // library and the function.
    EXPECT_FALSE(zlib.Resolve(fn, "kres_no_such_function"));
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(zlib.ErrorString(), "V knihovně libz.so.1 chybí funkce kres_no_such_function.");
}

TEST(LibraryLoader, ConcurrentFirstUsesLoadOnce)
{
    // Eight threads race to the first Symbol call, and all must get the same address.
    TLibraryLoader lib({kZlib}, TLibraryLoader::bindNow);
    std::vector<void*> found(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&, i] { found[i] = lib.Symbol("crc32"); });
    for (auto& t : threads)
        t.join();
    for (void* f : found)
        EXPECT_EQ(f, found[0]);
    EXPECT_NE(found[0], nullptr);
    EXPECT_TRUE(lib.IsLoaded());
}

} // namespace
