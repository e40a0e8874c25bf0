// The platform calls that a test can make fail, each by its number.
#pragma once

#include <cstdint>

enum PlatformFaultPoint : std::uint32_t {
    PlatformFault_StringCreate = 0,      // WindowsCreateString, WindowsDuplicateString of a reference
    PlatformFault_Activation,            // RoGetActivationFactory
    PlatformFault_Allocation,            // an allocation of the runtime, or operator new in a test binary
    PlatformFault_JsonActivateInstance,  // JsonObject factory ActivateInstance
    PlatformFault_JsonCreateStringValue,
    PlatformFault_JsonCreateNumberValue,
    PlatformFault_JsonCreateBooleanValue,
    PlatformFault_JsonSetNamedValue,
    PlatformFault_JsonStringify,
    PlatformFault_JsonTryParse,  // JsonObject.TryParse and JsonValue.TryParse
    PlatformFault_JsonParse,     // JsonObject.Parse and JsonValue.Parse
    PlatformFault_JsonGetNamedObject,
    PlatformFault_JsonGetNamedNumber,
    PlatformFault_JsonGetNamedBoolean,
    PlatformFault_JsonGetNamedString,
    PlatformFault_JsonGetNamedValue,
    PlatformFault_Count
};
