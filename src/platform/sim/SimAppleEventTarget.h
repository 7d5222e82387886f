#pragma once

#include "platform/AppleEvents.h"

#include <optional>

namespace quillora::sim {

/// A scriptable application of the simulated desktop: it answers the Apple events sent to its
/// process. Called on the sending thread, so an implementation guards its own state.
class SimAppleEventTarget {
public:
    virtual ~SimAppleEventTarget() = default;

    /// The reply (class "aevt", ID "ansr") to `event`; an error goes under "errn".
    virtual platform::AppleEvents::Event handle(const platform::AppleEvents::Event& event) = 0;

    /// The parts of an object specifier.
    struct Specifier {
        quint32 desiredClass = 0;
        quint32 keyForm = 0;
        platform::AppleEventDescriptor keyData;
        platform::AppleEventDescriptor container;
    };

    /// The parts of `descriptor` when it is a well-formed object specifier; none otherwise.
    static std::optional<Specifier> specifier(const platform::AppleEventDescriptor& descriptor)
    {
        using platform::fourCharCode;
        if (descriptor.descriptorType() != platform::AppleEventDescriptor::typeObjectSpecifier)
            return std::nullopt;
        const auto want = descriptor.parameter(fourCharCode("want"));
        const auto form = descriptor.parameter(fourCharCode("form"));
        const auto key = descriptor.parameter(fourCharCode("seld"));
        const auto from = descriptor.parameter(fourCharCode("from"));
        if (!want || !form || !key || !from || !want->typeCodeValue() || !form->typeCodeValue())
            return std::nullopt;
        return Specifier{*want->typeCodeValue(), *form->typeCodeValue(), *key, *from};
    }

    /// An empty reply.
    static platform::AppleEvents::Event reply()
    {
        platform::AppleEvents::Event event;
        event.eventClass = platform::fourCharCode("aevt");
        event.eventID = platform::fourCharCode("ansr");
        return event;
    }

    /// A reply reporting `status` under "errn".
    static platform::AppleEvents::Event errorReply(platform::OSStatus status)
    {
        auto event = reply();
        event.setParameter(platform::fourCharCode("errn"), platform::AppleEventDescriptor::int32(status));
        return event;
    }
};

} // namespace quillora::sim
