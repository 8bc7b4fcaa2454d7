// ThreadSanitizer builds only. QMetaObject::invokeMethod with a function hands
// the call to the receiver's thread through Qt's event queue and, for a
// blocking call, waits on a semaphore: both are inside libQt5Core, where the
// sanitizer cannot see them. This replacement wraps the call so that what the
// caller did before the call is seen to happen before the call runs, and what
// the call did is seen to happen before the call object is released and the
// blocking caller goes on.
#include <sanitizer/tsan_interface.h>

#include <QObject>

#include "tsan/qt_library.h"

namespace {

class SeenCall : public QtPrivate::QSlotObjectBase {
public:
    explicit SeenCall(QtPrivate::QSlotObjectBase* inner) : QSlotObjectBase(&impl), inner_(inner) {
        __tsan_release(&posted_);
    }

private:
    static void impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* ret) {
        auto* self = static_cast<SeenCall*>(base);
        switch (which) {
            case Call:
                __tsan_acquire(&self->posted_);
                self->inner_->call(receiver, args);
                __tsan_release(&self->done_);
                break;
            case Compare:
                *ret = self->inner_->compare(args);
                break;
            case Destroy:
                __tsan_acquire(&self->posted_);
                __tsan_acquire(&self->done_);
                self->inner_->destroyIfLastRef();
                delete self;
                break;
        }
    }

    QtPrivate::QSlotObjectBase* inner_;
    char posted_ = 0;
    char done_ = 0;
};

using InvokeFn = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);

}  // namespace

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                   Qt::ConnectionType type, void* ret) {
    static const auto real = tsanqt::libraryFunction<InvokeFn>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
        "ConnectionTypeEPv");
    return real(object, slot ? new SeenCall(slot) : nullptr, type, ret);
}
