// The engine's delegate declaration macros. Parameter lists are taken as __VA_ARGS__, so a
// parameter type may contain commas (const TMap<FString, int32>&).
#pragma once

#include "Delegates/DelegateSignatureImpl.h"
#include "Delegates/MulticastDelegateBase.h"

// Single-cast
#define DECLARE_DELEGATE(DelegateName) typedef TDelegate<void()> DelegateName;
// The return type is an ordinary macro argument, so it comes first and must not contain a bare
// comma. DECLARE_DELEGATE_RetVal(bool, FCanRun) becomes typedef TDelegate<bool()> FCanRun; with
// the semicolon supplied by the macro.
#define DECLARE_DELEGATE_RetVal(RetValType, DelegateName) typedef TDelegate<RetValType()> DelegateName;
// Commas inside the parameter type split it into several variadic arguments, and __VA_ARGS__ joins
// them again with the commas in place. So const TMap<FString, int32>& arrives as two pieces and
// still ends up as one parameter.
#define DECLARE_DELEGATE_OneParam(DelegateName, ...) typedef TDelegate<void(__VA_ARGS__)> DelegateName;
// The expansion is the same text as for the one-parameter form. The number in the macro name
// documents the signature for the reader; the real parameter count is whatever the list contains,
// so keep the two in step when a parameter is added or removed.
#define DECLARE_DELEGATE_TwoParams(DelegateName, ...) typedef TDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_ThreeParams(DelegateName, ...) typedef TDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_FourParams(DelegateName, ...) typedef TDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_FiveParams(DelegateName, ...) typedef TDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_SixParams(DelegateName, ...) typedef TDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_SevenParams(DelegateName, ...) typedef TDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_EightParams(DelegateName, ...) typedef TDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_NineParams(DelegateName, ...) typedef TDelegate<void(__VA_ARGS__)> DelegateName;
// Order matters here: return type, delegate name, then the parameters. Only the parameters are
// variadic, so a return type such as TMap<FString, int32> would be cut at its comma, with int32>
// taken as the delegate name. Give such a type an alias first and pass the alias.
#define DECLARE_DELEGATE_RetVal_OneParam(RetValType, DelegateName, ...) typedef TDelegate<RetValType(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_RetVal_TwoParams(RetValType, DelegateName, ...) typedef TDelegate<RetValType(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_RetVal_ThreeParams(RetValType, DelegateName, ...) typedef TDelegate<RetValType(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_RetVal_FourParams(RetValType, DelegateName, ...) typedef TDelegate<RetValType(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_RetVal_FiveParams(RetValType, DelegateName, ...) typedef TDelegate<RetValType(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_RetVal_SixParams(RetValType, DelegateName, ...) typedef TDelegate<RetValType(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_RetVal_SevenParams(RetValType, DelegateName, ...) typedef TDelegate<RetValType(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_RetVal_EightParams(RetValType, DelegateName, ...) typedef TDelegate<RetValType(__VA_ARGS__)> DelegateName;
#define DECLARE_DELEGATE_RetVal_NineParams(RetValType, DelegateName, ...) typedef TDelegate<RetValType(__VA_ARGS__)> DelegateName;

// Multicast (the thread-safe variants are the same type here: everything runs on one thread)
#define DECLARE_MULTICAST_DELEGATE(DelegateName) typedef TMulticastDelegate<void()> DelegateName;
// Because this is a typedef of the same template, a delegate declared here and one declared with
// DECLARE_MULTICAST_DELEGATE are one type to the compiler: they can be assigned to each other, but
// functions cannot be overloaded on them.
#define DECLARE_TS_MULTICAST_DELEGATE(DelegateName) typedef TMulticastDelegate<void()> DelegateName;
// The multicast forms fix the return type to void and have no RetVal variants, since a broadcast
// may reach several bound targets and has no single result to hand back.
#define DECLARE_MULTICAST_DELEGATE_OneParam(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_TwoParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_ThreeParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_FourParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_FiveParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_SixParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_SevenParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_EightParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_MULTICAST_DELEGATE_NineParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
// From here on the TS forms repeat the expansions of the plain multicast forms above. A change to
// one family has to be made in the other too, or the two stop being interchangeable.
#define DECLARE_TS_MULTICAST_DELEGATE_OneParam(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_TwoParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_ThreeParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_FourParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_FiveParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_SixParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_SevenParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_EightParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;
#define DECLARE_TS_MULTICAST_DELEGATE_NineParams(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName;

// Events: multicast delegates meant to be broadcast by their owning type only. The stand-in does
// not enforce the restriction; the owner type is accepted for source compatibility.
#define DECLARE_EVENT(OwningType, EventName) \
	class EventName : public TMulticastDelegate<void()> { public: using TMulticastDelegate<void()>::TMulticastDelegate; };
// Events define a new class instead of a typedef, so two events with equal signatures stay
// distinct types and an event can be forward-declared as a class. OwningType does not appear in
// the expansion. The using line inherits the constructors of the base, apart from its copy and
// move constructors, which the new class gets as its own implicit ones.
#define DECLARE_EVENT_OneParam(OwningType, EventName, ...) \
	class EventName : public TMulticastDelegate<void(__VA_ARGS__)> { public: using TMulticastDelegate<void(__VA_ARGS__)>::TMulticastDelegate; };
// The parameter list is pasted twice, once to name the base class and once to inherit its
// constructors. Both must give the same type, because constructors can be inherited only from a
// direct base.
#define DECLARE_EVENT_TwoParams(OwningType, EventName, ...) \
	class EventName : public TMulticastDelegate<void(__VA_ARGS__)> { public: using TMulticastDelegate<void(__VA_ARGS__)>::TMulticastDelegate; };
#define DECLARE_EVENT_ThreeParams(OwningType, EventName, ...) \
	class EventName : public TMulticastDelegate<void(__VA_ARGS__)> { public: using TMulticastDelegate<void(__VA_ARGS__)>::TMulticastDelegate; };
#define DECLARE_EVENT_FourParams(OwningType, EventName, ...) \
	class EventName : public TMulticastDelegate<void(__VA_ARGS__)> { public: using TMulticastDelegate<void(__VA_ARGS__)>::TMulticastDelegate; };
#define DECLARE_EVENT_FiveParams(OwningType, EventName, ...) \
	class EventName : public TMulticastDelegate<void(__VA_ARGS__)> { public: using TMulticastDelegate<void(__VA_ARGS__)>::TMulticastDelegate; };
#define DECLARE_EVENT_SixParams(OwningType, EventName, ...) \
	class EventName : public TMulticastDelegate<void(__VA_ARGS__)> { public: using TMulticastDelegate<void(__VA_ARGS__)>::TMulticastDelegate; };
#define DECLARE_EVENT_SevenParams(OwningType, EventName, ...) \
	class EventName : public TMulticastDelegate<void(__VA_ARGS__)> { public: using TMulticastDelegate<void(__VA_ARGS__)>::TMulticastDelegate; };
#define DECLARE_EVENT_EightParams(OwningType, EventName, ...) \
	class EventName : public TMulticastDelegate<void(__VA_ARGS__)> { public: using TMulticastDelegate<void(__VA_ARGS__)>::TMulticastDelegate; };
// Nine is the highest count that has a name. The expansion itself sets no limit, so a longer form
// would need only another macro name with this same body.
#define DECLARE_EVENT_NineParams(OwningType, EventName, ...) \
	class EventName : public TMulticastDelegate<void(__VA_ARGS__)> { public: using TMulticastDelegate<void(__VA_ARGS__)>::TMulticastDelegate; };
