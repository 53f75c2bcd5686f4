// Linked into every program of a thread-sanitizer build (the test programs and
// the programs they start: the stand-in, kresvolin-cli, the program itself):
// what the sanitizer needs to know about the libraries we take prebuilt.
#include <QEvent>

#include <cstdarg>
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>
#include <sched.h>
#include <sys/types.h>

// QProcess starts its child with clone(CLONE_VM | CLONE_VFORK). The thread
// sanitizer's clone interceptor undoes its bookkeeping in the child and in
// the parent, and with the memory shared the starting thread is left with a
// broken counter: from then on none of its locks is seen and every later
// access under them is reported as a race. A vfork-style child runs no code
// of ours before it executes the program, so it goes straight to the C
// library; every other clone still passes the sanitizer.
extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    auto* parentTid = va_arg(ap, pid_t*);
    void* tls = va_arg(ap, void*);
    auto* childTid = va_arg(ap, pid_t*);
    va_end(ap);
    using TClone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const TClone libc = [] {
        void* handle = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        return reinterpret_cast<TClone>(dlsym(handle, "clone"));
    }();
    static const TClone next = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
    const TClone target = (flags & CLONE_VM) && (flags & CLONE_VFORK) ? libc : next;
    return target(fn, stack, flags, arg, parentTid, tls, childTid);
}

// A queued signal: what the sending thread wrote before it emitted (a list
// it filled, say) is read on the receiving thread after Qt's event queue
// handed the event over, under a lock of Qt's that the sanitizer does not see
// (it sees the order only when the receiver sleeps on the queue's wake-up).
// Qt's own hooks tell it: every emission releases one clock, every queued call
// delivered acquires it. Looked up at run time, so that a program without Qt
// links as before. Coarser than Qt's queues (one clock for all of them), which
// can hide a race only between an emission and a delivery it did not cause.
namespace {

struct TSignalSpyCallbacks // Qt's QSignalSpyCallbackSet
{
    void (*signalBegin)(void* sender, int signal, void** argv);
    void (*slotBegin)(void* receiver, int method, void** argv);
    void (*signalEnd)(void* sender, int signal);
    void (*slotEnd)(void* receiver, int method);
};

char g_queuedClock;

void SignalBegin(void*, int, void**)
{
    __tsan_release(&g_queuedClock);
}

bool EventNotify(void** data)
{
    if (static_cast<QEvent*>(data[1])->type() == QEvent::MetaCall)
        __tsan_acquire(&g_queuedClock);
    return false; // the event goes on as usual
}

TSignalSpyCallbacks g_signalSpy{SignalBegin, nullptr, nullptr, nullptr};

const bool g_queuedHooks = [] {
    using TRegisterSpy = void (*)(TSignalSpyCallbacks*);
    using TRegisterCallback = bool (*)(int, bool (*)(void**));
    const auto registerSpy = reinterpret_cast<TRegisterSpy>(
        dlsym(RTLD_DEFAULT, "_Z32qt_register_signal_spy_callbacksP21QSignalSpyCallbackSet"));
    const auto registerCallback = reinterpret_cast<TRegisterCallback>(
        dlsym(RTLD_DEFAULT, "_ZN9QInternal16registerCallbackENS_8CallbackEPFbPPvE"));
    if (!registerSpy || !registerCallback)
        return false;
    registerSpy(&g_signalSpy);
    return registerCallback(QInternal::EventNotifyCallback, EventNotify);
}();

} // namespace

// A longer history than the default keeps the frames that made the argument
// copies (and so their suppression) when a test sends thousands of events;
// about 50 MB more for a test program.
extern "C" const char* __tsan_default_options()
{
    return "history_size=7";
}

// Qt comes from Debian without the thread sanitizer, so the ordering its own
// locks, event queue and thread end give is invisible. Memory Qt handles
// itself is left out, and so are a queued call's functor and the copies of a
// queued signal's arguments (QMetaType::construct, ::destroy), which Qt makes
// after the emission's release above and the event queue hands over.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so\n"
           "called_from_lib:libQt6Gui.so\n"
           "called_from_lib:libQt6Widgets.so\n"
           "race:QMetaCallEvent::~QMetaCallEvent\n"
           "race:QMetaType::construct\n"
           "race:QMetaType::destroy\n"
           // A thread's last signal is sent by Qt after its run() returned, reading the
           // object's meta-object; QThread::wait orders that before the delete with a lock
           // of Qt's own.
           "race:*::metaObject\n"
           // glibc guards its time-zone state with an internal lock the
           // sanitizer cannot see.
           "race:tzset_internal\n"
           // Prebuilt spdlog and qpdf hand their shared objects between
           // threads with reference counts the sanitizer cannot see, and
           // Ghostscript takes its own locks in an order of its own.
           "race:libspdlog.so\n"
           "race:libqpdf.so\n"
           "race:libgs.so\n"
           // Every Qt thread gets a glib event loop; glib's allocator moves
           // its memory between threads with locks of its own.
           "race:libglib-2.0.so\n"
           "deadlock:libgs.so\n";
}
