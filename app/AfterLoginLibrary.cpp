#include "app/AfterLoginLibrary.h"

#include "kres_config.h"
#include "platform/ThreadPriority.h"

#include <QCoreApplication>

namespace {

QString beside(const QString& name)
{
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

} // namespace

TAfterLoginLibrary::TAfterLoginLibrary(const QString& path)
    : m_path(path.isEmpty() ? beside(FileName()) : path),
      // Bound in full while loading, so a library that does not match the
      // program fails here, with a message, instead of at some later call.
      m_loader({m_path}, kres::platform::TLibraryLoader::bindNow)
{
}

TAfterLoginLibrary::~TAfterLoginLibrary()
{
    if (m_thread.joinable())
        m_thread.join();
}

QString TAfterLoginLibrary::FileName()
{
    return QStringLiteral(KRES_AFTER_LOGIN_LIBRARY);
}

void TAfterLoginLibrary::StartLoading()
{
    if (m_started)
        return;
    m_started = true;
    m_thread = std::thread([this] { load(); });
}

void TAfterLoginLibrary::load()
{
    // The user types meanwhile.
    kres::platform::LowerCurrentThreadPriority();
    m_loader.Resolve(m_entry, kAfterLoginEntry);
}

TCreateMainWindow TAfterLoginLibrary::Entry()
{
    StartLoading();
    if (m_thread.joinable())
        m_thread.join();
    return m_entry;
}
