// The log: categories, per-process verbosity, history, captures and the optional echo.
#include "Logging/LogCapture.h"
#include "Logging/LogMacros.h"
#include "Misc/CString.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/ProcessContext.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

DEFINE_LOG_CATEGORY(LogTemp);

namespace UE::Logging::Private
{
	// Where one capture collects its lines. The FScopedLogCapture owns it; the process state holds
	// only a weak reference.
	struct FCaptureSink
	{
		FName Category;
		// Used by GetVerbosity to let more lines through. RecordLine does not filter by it, so a
		// sink can also receive lines more verbose than this.
		ELogVerbosity::Type AtLeastVerbosity = ELogVerbosity::NoLogging;
		mutable std::mutex Mutex;
		TArray<FLogLine> Lines;
	};

	/** What the log keeps for one process. */
	struct FLogProcessState
	{
		// Guards the two lists below, but not the lines inside a sink, which have their own mutex.
		std::mutex Mutex;
		// Holds at most one entry per category; a category without one uses its default.
		std::vector<std::pair<FName, ELogVerbosity::Type>> Overrides;
		std::vector<std::weak_ptr<FCaptureSink>> Sinks;

		// Call with Mutex held. Readers merely skip expired sinks, so this is where they leave the
		// list.
		void PruneSinks()
		{
			Sinks.erase(std::remove_if(Sinks.begin(), Sinks.end(), [](const std::weak_ptr<FCaptureSink>& S) { return S.expired(); }), Sinks.end());
		}
	};

	static FLogProcessState& GetProcessState()
	{
		return FProcessContext::Current().GetState<FLogProcessState>();
	}

	// Categories are registered from static initialisers of many shared libraries; the registry is
	// created on first use and never destroyed, so late static destructors can still unregister.
	struct FCategoryRegistry
	{
		std::mutex Mutex;
		std::vector<FLogCategoryBase*> Categories;
	};

	static FCategoryRegistry& GetCategoryRegistry()
	{
		static FCategoryRegistry* Registry = new FCategoryRegistry();
		return *Registry;
	}

	static std::atomic<int> GEchoMode{ -1 }; // -1: not decided yet, 0 off, 1 on
	static std::mutex GEchoMutex;

	static bool IsEchoOn()
	{
		int Mode = GEchoMode.load(std::memory_order_relaxed);
		if (Mode < 0)
		{
			const char* Env = std::getenv("TANDEMORA_LOG");
			Mode = (Env && std::strcmp(Env, "1") == 0) ? 1 : 0;
			int Expected = -1;
			// If SetEchoEnabled stored a choice since the load above, the exchange fails and the
			// reload below picks up that choice instead of the environment's.
			GEchoMode.compare_exchange_strong(Expected, Mode);
			Mode = GEchoMode.load(std::memory_order_relaxed);
		}
		return Mode == 1;
	}

	static void RecordLine(const FLogLine& Line)
	{
		FLogHistory::Get().Append(Line);

		// Strong references are copied out first, so the state lock is released before a sink's
		// lock is taken, and a capture that ends meanwhile cannot free a sink still in use here.
		std::vector<std::shared_ptr<FCaptureSink>> Live;
		{
			FLogProcessState& State = GetProcessState();
			std::lock_guard<std::mutex> Lock(State.Mutex);
			for (const std::weak_ptr<FCaptureSink>& Weak : State.Sinks)
			{
				if (std::shared_ptr<FCaptureSink> Sink = Weak.lock())
				{
					Live.push_back(std::move(Sink));
				}
			}
		}
		for (const std::shared_ptr<FCaptureSink>& Sink : Live)
		{
			// A sink without a category takes lines of every category.
			if (Sink->Category.IsNone() || Sink->Category == Line.Category)
			{
				std::lock_guard<std::mutex> Lock(Sink->Mutex);
				Sink->Lines.Add(Line);
			}
		}

		if (IsEchoOn())
		{
			const FString Text = FString(TEXT("[")) + Line.ProcessName + TEXT("] ") + Line.ToString();
			// Held across text, newline and flush, so lines from different threads do not mix on
			// the shared stdout.
			std::lock_guard<std::mutex> Lock(GEchoMutex);
			std::fputs(*Text, stdout);
			std::fputc('\n', stdout);
			std::fflush(stdout);
		}
	}

	// Makes no verbosity check of its own: whatever arrives is passed to GLog, which records it
	// and then tells the devices.
	void WriteLogLine(const FLogCategoryBase& Category, ELogVerbosity::Type Verbosity, const FString& Message)
	{
		GLog->Serialize(*Message, Verbosity, Category.GetCategoryName());
	}
}

using namespace UE::Logging::Private;

const TCHAR* ToString(ELogVerbosity::Type Verbosity)
{
	// The mask drops flag bits that may be combined with the level, so a flagged Warning still
	// reads as Warning.
	switch (Verbosity & ELogVerbosity::VerbosityMask)
	{
	case ELogVerbosity::NoLogging: return TEXT("NoLogging");
	case ELogVerbosity::Fatal: return TEXT("Fatal");
	case ELogVerbosity::Error: return TEXT("Error");
	case ELogVerbosity::Warning: return TEXT("Warning");
	case ELogVerbosity::Display: return TEXT("Display");
	case ELogVerbosity::Log: return TEXT("Log");
	case ELogVerbosity::Verbose: return TEXT("Verbose");
	case ELogVerbosity::VeryVerbose: return TEXT("VeryVerbose");
	default: return TEXT("UnknownVerbosity");
	}
}

// Ignores letter case and surrounding blanks. Unknown text gives NoLogging, the same result as
// that word itself.
ELogVerbosity::Type ParseLogVerbosityFromString(const FString& VerbosityString)
{
	static const ELogVerbosity::Type Levels[] = { ELogVerbosity::NoLogging, ELogVerbosity::Fatal, ELogVerbosity::Error,
		ELogVerbosity::Warning, ELogVerbosity::Display, ELogVerbosity::Log, ELogVerbosity::Verbose, ELogVerbosity::VeryVerbose };
	const FString Trimmed = VerbosityString.TrimStartAndEnd();
	for (ELogVerbosity::Type Level : Levels)
	{
		if (FCString::Stricmp(*Trimmed, ToString(Level)) == 0)
		{
			return Level;
		}
	}
	// ToString has no such name, so the loop above cannot match it.
	if (FCString::Stricmp(*Trimmed, TEXT("All")) == 0)
	{
		return ELogVerbosity::All;
	}
	return ELogVerbosity::NoLogging;
}

void FLogOutput::SetEchoEnabled(bool bEnabled)
{
	// Once 0 or 1 is stored, IsEchoOn no longer consults the environment variable.
	GEchoMode.store(bEnabled ? 1 : 0);
}

bool FLogOutput::IsEchoEnabled()
{
	return IsEchoOn();
}

// ---------------------------------------------------------------------------------------------
// FLogCategoryBase

FLogCategoryBase::FLogCategoryBase(const TCHAR* InCategoryName, ELogVerbosity::Type InDefaultVerbosity, ELogVerbosity::Type InCompileTimeVerbosity)
	: CategoryName(InCategoryName)
	, CategoryNameText(InCategoryName)
	, DefaultVerbosity(ELogVerbosity::Type(std::min<int>(InDefaultVerbosity & ELogVerbosity::VerbosityMask, InCompileTimeVerbosity & ELogVerbosity::VerbosityMask)))
	, CompileTimeVerbosityLevel(ELogVerbosity::Type(InCompileTimeVerbosity & ELogVerbosity::VerbosityMask))
{
	// The registry keeps a bare pointer to this object, so the destructor has to take it out again
	// before the memory goes away.
	FCategoryRegistry& Registry = GetCategoryRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	Registry.Categories.push_back(this);
}

FLogCategoryBase::~FLogCategoryBase()
{
	FCategoryRegistry& Registry = GetCategoryRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	Registry.Categories.erase(std::remove(Registry.Categories.begin(), Registry.Categories.end(), this), Registry.Categories.end());
}

FLogCategoryBase* FLogCategoryBase::FindCategory(const FName& Name)
{
	FCategoryRegistry& Registry = GetCategoryRegistry();
	std::lock_guard<std::mutex> Lock(Registry.Mutex);
	// If two categories share a name, the one registered first is found. The lock does not cover
	// the caller's later use of the pointer.
	for (FLogCategoryBase* Category : Registry.Categories)
	{
		if (Category->GetCategoryName() == Name)
		{
			return Category;
		}
	}
	return nullptr;
}

// Starts from this process's override, or the default, then lets captures naming this category
// raise the level, and finally caps it at the compile-time level. An override of Warning with a
// capture at Verbose gives Verbose, or Log if the category is compiled only up to Log.
ELogVerbosity::Type FLogCategoryBase::GetVerbosity() const
{
	FLogProcessState& State = GetProcessState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	int Level = DefaultVerbosity;
	for (const std::pair<FName, ELogVerbosity::Type>& Override : State.Overrides)
	{
		if (Override.first == CategoryName)
		{
			Level = Override.second;
			break;
		}
	}
	for (const std::weak_ptr<FCaptureSink>& Weak : State.Sinks)
	{
		if (std::shared_ptr<FCaptureSink> Sink = Weak.lock())
		{
			// A capture without a category raises nothing here; it just receives what already gets
			// through.
			if (Sink->Category == CategoryName && Sink->AtLeastVerbosity > Level)
			{
				Level = Sink->AtLeastVerbosity;
			}
		}
	}
	return ELogVerbosity::Type(std::min<int>(Level, CompileTimeVerbosityLevel));
}

bool FLogCategoryBase::IsSuppressed(ELogVerbosity::Type VerbosityLevel) const
{
	const int Level = VerbosityLevel & ELogVerbosity::VerbosityMask;
	// Fatal lines pass even when the category is set to NoLogging.
	if (Level == ELogVerbosity::Fatal)
	{
		return false;
	}
	return Level > GetVerbosity();
}

void FLogCategoryBase::SetVerbosity(ELogVerbosity::Type NewVerbosity)
{
	// Clamped on the way in, so a stored override never exceeds the compile-time level. The change
	// applies to the current process only.
	const ELogVerbosity::Type Clamped = ELogVerbosity::Type(std::min<int>(NewVerbosity & ELogVerbosity::VerbosityMask, CompileTimeVerbosityLevel));
	FLogProcessState& State = GetProcessState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	for (std::pair<FName, ELogVerbosity::Type>& Override : State.Overrides)
	{
		if (Override.first == CategoryName)
		{
			Override.second = Clamped;
			return;
		}
	}
	State.Overrides.emplace_back(CategoryName, Clamped);
}

// Returns the category to its default in this process; live captures can still raise it.
void FLogCategoryBase::ResetVerbosity()
{
	FLogProcessState& State = GetProcessState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	State.Overrides.erase(std::remove_if(State.Overrides.begin(), State.Overrides.end(),
		[this](const std::pair<FName, ELogVerbosity::Type>& O) { return O.first == CategoryName; }), State.Overrides.end());
}

// ---------------------------------------------------------------------------------------------
// Lines, history and captures

FString FLogLine::ToString() const
{
	if (Category.IsNone())
	{
		return Message;
	}
	// A Warning in LogTemp reads "LogTemp: Warning: text", while one at Log level leaves the level
	// out and reads "LogTemp: text".
	FString Result = Category.ToString();
	Result += TEXT(": ");
	if ((Verbosity & ELogVerbosity::VerbosityMask) != ELogVerbosity::Log)
	{
		// The leading :: is needed because the member ToString hides the global function in this
		// scope.
		Result += ::ToString(Verbosity);
		Result += TEXT(": ");
	}
	Result += Message;
	return Result;
}

FLogHistory& FLogHistory::Get()
{
	return FProcessContext::Current().GetState<FLogHistory>();
}

void FLogHistory::Append(const FLogLine& Line)
{
	std::lock_guard<std::mutex> Lock(Mutex);
	Entries.Add(Line);
	// Trim in batches so appending stays cheap on average.
	if (Entries.Num() > MaxLines + MaxLines / 8)
	{
		// Drops the oldest lines. If MaxLines were 800, the 901st entry would trigger a cut back
		// to the latest 800, so the history can briefly hold up to an eighth more than MaxLines.
		Entries.RemoveAt(0, Entries.Num() - MaxLines);
	}
}

TArray<FLogLine> FLogHistory::GetEntries() const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	return Entries;
}

// A null Category returns the lines of all categories, oldest first.
TArray<FString> FLogHistory::Lines(const TCHAR* Category) const
{
	const FName Filter = Category ? FName(Category) : FName(NAME_None);
	std::lock_guard<std::mutex> Lock(Mutex);
	TArray<FString> Result;
	for (const FLogLine& Line : Entries)
	{
		if (Filter.IsNone() || Line.Category == Filter)
		{
			Result.Add(Line.ToString());
		}
	}
	return Result;
}

bool FLogHistory::Contains(const FString& Text) const
{
	std::lock_guard<std::mutex> Lock(Mutex);
	for (const FLogLine& Line : Entries)
	{
		// Searches the formatted line, so a category or level name can match as well as the
		// message.
		if (Line.ToString().Contains(Text))
		{
			return true;
		}
	}
	return false;
}

void FLogHistory::Clear()
{
	std::lock_guard<std::mutex> Lock(Mutex);
	Entries.Reset();
}

FScopedLogCapture::FScopedLogCapture(const TCHAR* Category, ELogVerbosity::Type AtLeastVerbosity)
	: Sink(std::make_shared<FCaptureSink>())
{
	// Category and level are filled in before the sink is added to the state below, because
	// GetVerbosity and RecordLine read them without taking the sink's mutex.
	Sink->Category = (Category && *Category) ? FName(Category) : FName(NAME_None);
	Sink->AtLeastVerbosity = ELogVerbosity::Type(AtLeastVerbosity & ELogVerbosity::VerbosityMask);
	// The capture is tied to the process that is current now, and goes on collecting that
	// process's lines when another becomes current.
	FLogProcessState& State = GetProcessState();
	std::lock_guard<std::mutex> Lock(State.Mutex);
	State.PruneSinks();
	State.Sinks.push_back(Sink);
}

// The process may already be gone when a capture ends, so the capture never touches its state
// here: the process holds only a weak reference that expires with the sink.
FScopedLogCapture::~FScopedLogCapture() = default;

TArray<FLogLine> FScopedLogCapture::Entries() const
{
	std::lock_guard<std::mutex> Lock(Sink->Mutex);
	return Sink->Lines;
}

TArray<FString> FScopedLogCapture::Lines() const
{
	TArray<FString> Result;
	// Entries returns a copy, so the formatting runs without the sink's lock and lines logged
	// meanwhile are not included.
	for (const FLogLine& Line : Entries())
	{
		Result.Add(Line.ToString());
	}
	return Result;
}

TArray<FString> FScopedLogCapture::Messages() const
{
	TArray<FString> Result;
	for (const FLogLine& Line : Entries())
	{
		Result.Add(Line.Message);
	}
	return Result;
}

bool FScopedLogCapture::Contains(const FString& Text) const
{
	return Count(Text) > 0;
}

int32 FScopedLogCapture::Count(const FString& Text) const
{
	int32 Result = 0;
	for (const FLogLine& Line : Entries())
	{
		// Counts lines, not occurrences: a line holding Text twice adds one.
		if (Line.ToString().Contains(Text))
		{
			++Result;
		}
	}
	return Result;
}

// Counts exact matches of the level, so asking for Warning does not include Error lines.
int32 FScopedLogCapture::CountAtVerbosity(ELogVerbosity::Type Verbosity) const
{
	int32 Result = 0;
	for (const FLogLine& Line : Entries())
	{
		if ((Line.Verbosity & ELogVerbosity::VerbosityMask) == (Verbosity & ELogVerbosity::VerbosityMask))
		{
			++Result;
		}
	}
	return Result;
}

int32 FScopedLogCapture::Num() const
{
	std::lock_guard<std::mutex> Lock(Sink->Mutex);
	return Sink->Lines.Num();
}

void FScopedLogCapture::Clear()
{
	std::lock_guard<std::mutex> Lock(Sink->Mutex);
	Sink->Lines.Reset();
}

// ---------------------------------------------------------------------------------------------
// GLog

FOutputDeviceRedirector* FOutputDeviceRedirector::Get()
{
	return &FProcessContext::Current().GetState<FOutputDeviceRedirector>();
}

// The name is read once, when the process's redirector is made, and stamped on the lines it
// serializes.
FOutputDeviceRedirector::FOutputDeviceRedirector()
	: ProcessName(FProcessContext::Current().GetName())
{
}

void FOutputDeviceRedirector::Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category)
{
	FLogLine Line;
	Line.ProcessName = ProcessName;
	Line.Category = Category;
	Line.Verbosity = ELogVerbosity::Type(Verbosity & ELogVerbosity::VerbosityMask);
	Line.Message = V ? V : TEXT("");
	// Recorded before the devices run, so a device that reads the history already finds this line.
	RecordLine(Line);

	// A device may remove itself while it is told about the line.
	const TArray<FOutputDevice*> Devices = OutputDevices;
	for (FOutputDevice* Device : Devices)
	{
		// Checked against the current list, so a device removed by an earlier one in this round is
		// not called. A device added during the round gets its first line with the next call.
		if (OutputDevices.Contains(Device))
		{
			// Devices get the verbosity with its flag bits, which the recorded line has lost.
			Device->Serialize(*Line.Message, Verbosity, Category);
		}
	}
}

void FOutputDeviceRedirector::AddOutputDevice(FOutputDevice* OutputDevice)
{
	// Adding the redirector to itself would make Serialize call itself without end.
	if (OutputDevice && OutputDevice != this)
	{
		// A device added twice still gets a line once, and one removal is enough.
		OutputDevices.AddUnique(OutputDevice);
	}
}

void FOutputDeviceRedirector::RemoveOutputDevice(FOutputDevice* OutputDevice)
{
	OutputDevices.Remove(OutputDevice);
}

bool FOutputDeviceRedirector::IsRedirectingTo(FOutputDevice* OutputDevice) const
{
	return OutputDevices.Contains(OutputDevice);
}
