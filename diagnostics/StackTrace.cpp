/*
 * Records the stack of every C++ throw and turns stored return addresses into readable frames. The
 * replaced __cxa_throw captures the thrower's stack into a per-thread ring of four records before
 * handing control to the runtime's own routine. ThrowStackOf and CurrentExceptionStack later find
 * a record by the thrown object's address. Resolve names each address through one shared libdw
 * session when libdw loaded, and through dladdr otherwise; FormatFrame and StackLines turn the
 * frames into report lines.
 */
#include "diagnostics/StackTrace.h"

#include "platform/LibraryLoader.h"

#include <QFileInfo>

#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <mutex>
#include <typeinfo>
#include <unistd.h>

namespace kres::diag {
namespace {

// The last few throws of this thread, newest at `next - 1`. A handler looks
// its exception up by the address of the thrown object.
struct TThrowRecord
{
    const void* object = nullptr;
    TRawStack stack;
};
struct TThrowRing
{
    // A fifth throw on the same thread overwrites the oldest record, so an exception followed by
    // four more throws on its thread before its handler asks is no longer found.
    static constexpr int kSize = 4;
    TThrowRecord records[kSize];
    unsigned next = 0;
};
thread_local TThrowRing t_throws;

QString Demangle(const char* name)
{
    if (!name || !*name)
        return {};
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && out) {
        QString s = QString::fromUtf8(out);
        std::free(out);
        return s;
    }
    std::free(out);
    return QString::fromUtf8(name);
}

// libdw's functions, resolved once.
struct TDwApi
{
    decltype(&::dwfl_begin) begin = nullptr;
    decltype(&::dwfl_end) end = nullptr;
    decltype(&::dwfl_linux_proc_report) proc_report = nullptr;
    decltype(&::dwfl_report_begin) report_begin = nullptr;
    decltype(&::dwfl_report_end) report_end = nullptr;
    decltype(&::dwfl_addrmodule) addrmodule = nullptr;
    decltype(&::dwfl_module_addrname) module_addrname = nullptr;
    decltype(&::dwfl_module_getsrc) module_getsrc = nullptr;
    decltype(&::dwfl_lineinfo) lineinfo = nullptr;
    decltype(&::dwfl_module_info) module_info = nullptr;
    decltype(&::dwfl_linux_proc_find_elf) proc_find_elf = nullptr;
    decltype(&::dwfl_standard_find_debuginfo) standard_find_debuginfo = nullptr;
    bool loaded = false;
    QString error;
};

TDwApi LoadDw()
{
    static kres::platform::TLibraryLoader lib({QStringLiteral("libdw.so.1")});
    TDwApi api;
    // The && chain stops at the first library or symbol that fails. The loader's error text then
    // becomes what SymbolizerError returns, and loaded stays false, so no frame goes through
    // libdw.
    const bool ok =
        lib.Load() && lib.Resolve(api.begin, "dwfl_begin") && lib.Resolve(api.end, "dwfl_end") &&
        lib.Resolve(api.proc_report, "dwfl_linux_proc_report") &&
        lib.Resolve(api.report_begin, "dwfl_report_begin") &&
        lib.Resolve(api.report_end, "dwfl_report_end") && lib.Resolve(api.addrmodule, "dwfl_addrmodule") &&
        lib.Resolve(api.module_addrname, "dwfl_module_addrname") &&
        lib.Resolve(api.module_getsrc, "dwfl_module_getsrc") && lib.Resolve(api.lineinfo, "dwfl_lineinfo") &&
        lib.Resolve(api.module_info, "dwfl_module_info") &&
        lib.Resolve(api.proc_find_elf, "dwfl_linux_proc_find_elf") &&
        lib.Resolve(api.standard_find_debuginfo, "dwfl_standard_find_debuginfo");
    if (!ok)
        api.error = lib.ErrorString();
    api.loaded = ok;
    return api;
}

const TDwApi& Dw()
{
    static const TDwApi api = LoadDw();
    return api;
}

// One session over this process's modules, kept between look-ups (reading
// the debug information is the slow part) and renewed when an address falls
// outside every module it knows (a library loaded since).
class TSymbolizer
{
public:
    ~TSymbolizer()
    {
        if (m_dwfl)
            Dw().end(m_dwfl);
    }

    void Lookup(TStackFrame& f)
    {
        // The symbolizer is one process-wide object reachable from any thread, so look-ups and
        // session renewals run one at a time.
        std::lock_guard lock(m_mutex);
        const Dwarf_Addr pc = Dwarf_Addr(f.address) - 1; // inside the call, not after it
        Dwfl_Module* mod = module(pc, false);
        // An address that no module of the current session covers, e.g. one in a library loaded
        // since, gets one retry with a fresh session. If that also fails, the frame is left for
        // LookupPlain.
        if (!mod)
            mod = module(pc, true);
        if (!mod)
            return;
        const char* mainFile = nullptr;
        const char* name =
            Dw().module_info(mod, nullptr, nullptr, nullptr, nullptr, nullptr, &mainFile, nullptr);
        f.module = QFileInfo(QString::fromUtf8(mainFile ? mainFile : name)).fileName();
        f.function = Demangle(Dw().module_addrname(mod, pc));
        if (Dwfl_Line* line = Dw().module_getsrc(mod, pc)) {
            int lineNo = 0;
            if (const char* src = Dw().lineinfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr)) {
                const QString path = QString::fromUtf8(src);
                const qsizetype last = path.lastIndexOf(u'/');
                // Keeps the last two path parts: "/src/kres/diagnostics/StackTrace.cpp" gives
                // "diagnostics/StackTrace.cpp", and a path with no slash is kept whole.
                const qsizetype before = last > 0 ? path.lastIndexOf(u'/', last - 1) : -1;
                f.file = path.mid(before + 1);
                f.line = lineNo;
            }
        }
    }

private:
    Dwfl_Module* module(Dwarf_Addr pc, bool renew)
    {
        // A session is begun on first use or on renewal; the callbacks and the debug-info path are
        // members, so they last as long as the session that was given them.
        if (renew || !m_dwfl) {
            if (m_dwfl)
                Dw().end(m_dwfl);
            m_callbacks.find_elf = Dw().proc_find_elf;
            m_callbacks.find_debuginfo = Dw().standard_find_debuginfo;
            m_callbacks.debuginfo_path = &m_debuginfoPath;
            m_dwfl = Dw().begin(&m_callbacks);
            if (!m_dwfl)
                return nullptr;
            Dw().report_begin(m_dwfl);
            const int rc = Dw().proc_report(m_dwfl, getpid());
            Dw().report_end(m_dwfl, nullptr, nullptr);
            // When reporting the process's modules fails, the session is dropped, so the next
            // look-up begins a new one.
            if (rc != 0) {
                Dw().end(m_dwfl);
                m_dwfl = nullptr;
                return nullptr;
            }
        }
        return Dw().addrmodule(m_dwfl, pc);
    }

    std::mutex m_mutex;
    Dwfl* m_dwfl = nullptr;
    Dwfl_Callbacks m_callbacks{};
    char* m_debuginfoPath = nullptr;
};

TSymbolizer& Symbolizer()
{
    static TSymbolizer s;
    return s;
}

// Without libdw: the dynamic symbol table, and module plus offset.
void LookupPlain(TStackFrame& f)
{
    Dl_info info{};
    // As with libdw, the address minus one is looked up, so a return address just past a
    // function's last call still names that function.
    if (dladdr(reinterpret_cast<void*>(f.address - 1), &info) == 0)
        return;
    if (info.dli_fname)
        f.module = QFileInfo(QString::fromUtf8(info.dli_fname)).fileName();
    if (info.dli_sname)
        f.function = Demangle(info.dli_sname);
    else if (info.dli_fbase)
        f.function = QStringLiteral("+0x%1").arg(f.address - quintptr(info.dli_fbase), 0, 16);
}

} // namespace

__attribute__((noinline)) TRawStack CaptureStack(int skip)
{
    // noinline keeps this function a real frame, so buffer index 0 is this function and is
    // dropped. For example, skip 2 asks backtrace for min(67, 80) addresses and keeps index 3
    // onward, at most 64 of them.
    void* buffer[TRawStack::kMaxFrames + 16];
    const int wanted = qMin(TRawStack::kMaxFrames + 1 + qMax(0, skip), int(std::size(buffer)));
    const int n = backtrace(buffer, wanted);
    TRawStack out;
    for (int i = 1 + qMax(0, skip); i < n && out.size < TRawStack::kMaxFrames; ++i)
        out.frames[out.size++] = buffer[i];
    return out;
}

bool ThrowStackOf(const void* exceptionObject, TRawStack& out)
{
    if (!exceptionObject)
        return false;
    const TThrowRing& ring = t_throws;
    // The newest record sits at (next - 1) % 4, and i counts back through all four. Unsigned
    // wrap-around keeps the index right because 4 divides 2^32, e.g. next 0 and i 1 give slot 3.
    for (int i = 1; i <= TThrowRing::kSize; ++i) {
        const TThrowRecord& r = ring.records[(ring.next - unsigned(i)) % TThrowRing::kSize];
        if (r.object == exceptionObject && r.stack.size > 0) {
            out = r.stack;
            return true;
        }
    }
    return false;
}

bool CurrentExceptionStack(TRawStack& out)
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return false;
    // libstdc++ keeps the address of the thrown object as the pointer's only member.
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    void* object = nullptr;
    // The pointer read here is the one __cxa_throw received as object, so the ring can be searched
    // with it.
    std::memcpy(&object, &current, sizeof object);
    return ThrowStackOf(object, out);
}

QList<TStackFrame> Resolve(const TRawStack& stack)
{
    QList<TStackFrame> frames;
    const bool named = Dw().loaded;
    for (int i = 0; i < stack.size; ++i) {
        TStackFrame f;
        f.address = quintptr(stack.frames[i]);
        if (named)
            Symbolizer().Lookup(f);
        // A frame that libdw could not place at all, or every frame when libdw is missing, is
        // looked up in the dynamic symbol table instead.
        if (f.function.isEmpty() && f.module.isEmpty())
            LookupPlain(f);
        frames.append(f);
    }
    return frames;
}

QString FormatFrame(const TStackFrame& f)
{
    QString s = QStringLiteral("[%1]").arg(f.address, 8, 16, QLatin1Char('0'));
    if (!f.function.isEmpty())
        s += u' ' + f.function;
    if (!f.file.isEmpty())
        s += QStringLiteral(" (%1:%2)").arg(f.file).arg(f.line);
    if (!f.module.isEmpty())
        s += QStringLiteral(" in ") + f.module;
    return s;
}

QStringList StackLines(const TRawStack& stack)
{
    QStringList lines;
    for (const TStackFrame& f : Resolve(stack))
        lines << FormatFrame(f);
    return lines;
}

QStringList HandlerStackLines(int skip)
{
    TRawStack stack;
    if (!CurrentExceptionStack(stack))
        stack = CaptureStack(skip + 1);
    return StackLines(stack);
}

QString SymbolizerError()
{
    return Dw().loaded ? QString() : Dw().error;
}

QString ExceptionClassName(const std::exception& e)
{
    return Demangle(typeid(e).name());
}

void DescribeCurrentException(QString& className, QString& message)
{
    className.clear();
    message.clear();
    if (!std::current_exception())
        return;
    // Rethrowing inside try reaches the handled exception's object. A non-standard type yields
    // only a class name from the runtime's type record and an empty message.
    try {
        throw;
    } catch (const std::exception& e) {
        className = ExceptionClassName(e);
        message = QString::fromUtf8(e.what());
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        className = type ? Demangle(type->name()) : QStringLiteral("unknown");
    }
}

} // namespace kres::diag

// Every throw of the process passes here first, so that an error shown or
// logged after the stack has unwound can still say where it came from.
extern "C" void __cxa_throw(void* object, void* type, void (*destructor)(void*))
{
    using TThrow = void (*)(void*, void*, void (*)(void*));
    // Looked up once: the next definition of __cxa_throw after this one, which is the runtime's.
    static const TThrow next = reinterpret_cast<TThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    using kres::diag::t_throws;
    kres::diag::TThrowRecord& r = t_throws.records[t_throws.next % kres::diag::TThrowRing::kSize];
    r.object = object;
    // Skip 1 drops this function, so the stack starts at the code that threw. The record is filled
    // and the ring advanced before control passes on, because the runtime's routine does not
    // return.
    r.stack = kres::diag::CaptureStack(1);
    ++t_throws.next;
    if (!next)
        std::abort();
    next(object, type, destructor);
    __builtin_unreachable();
}
