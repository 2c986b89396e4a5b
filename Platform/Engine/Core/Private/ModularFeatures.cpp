/*
 * Keeps a list of feature implementations by type name and tells listeners when one is added or
 * removed. Both changes edit the list before they broadcast, so listeners see the new state. The
 * instance belongs to the current process context, which gives each context its own list and
 * events.
 */
#include "Features/IModularFeatures.h"
#include "Misc/ProcessContext.h"

#include <utility>
#include <vector>

namespace
{
	class FModularFeatures final : public IModularFeatures
	{
	public:
		int32 GetModularFeatureImplementationCount(const FName Type) override
		{
			int32 Count = 0;
			for (const auto& Entry : Entries)
			{
				Count += Entry.first == Type ? 1 : 0;
			}
			return Count;
		}

		IModularFeature* GetModularFeatureImplementation(const FName Type, const int32 Index) override
		{
			int32 Seen = 0;
			for (const auto& Entry : Entries)
			{
				if (Entry.first == Type)
				{
					// Index counts entries of this type only: with types X, Y, X, index 1 of X is
					// the third entry. Removing an entry moves later ones of its type down by one.
					if (Seen == Index)
					{
						return Entry.second;
					}
					++Seen;
				}
			}
			return nullptr;
		}

		void RegisterModularFeature(const FName Type, IModularFeature* ModularFeature) override
		{
			if (!ModularFeature)
			{
				return;
			}
			for (const auto& Entry : Entries)
			{
				// A repeated pair is ignored without a broadcast, so a single unregister removes
				// it.
				if (Entry.first == Type && Entry.second == ModularFeature)
				{
					return;
				}
			}
			// The pointer is stored without ownership; the object must be unregistered before it
			// is destroyed.
			Entries.emplace_back(Type, ModularFeature);
			RegisteredEvent.Broadcast(Type, ModularFeature);
		}

		void UnregisterModularFeature(const FName Type, IModularFeature* ModularFeature) override
		{
			for (auto It = Entries.begin(); It != Entries.end(); ++It)
			{
				if (It->first == Type && It->second == ModularFeature)
				{
					// The erase invalidates It, so the method has to leave after the broadcast
					// instead of continuing the loop.
					Entries.erase(It);
					UnregisteredEvent.Broadcast(Type, ModularFeature);
					return;
				}
			}
		}

		FOnModularFeatureRegistered& OnModularFeatureRegistered() override { return RegisteredEvent; }
		FOnModularFeatureUnregistered& OnModularFeatureUnregistered() override { return UnregisteredEvent; }

	private:
		// One list in registration order; a feature type has a handful of implementations at most.
		std::vector<std::pair<FName, IModularFeature*>> Entries;
		FOnModularFeatureRegistered RegisteredEvent;
		FOnModularFeatureUnregistered UnregisteredEvent;
	};
}

IModularFeatures& IModularFeatures::Get()
{
	return FProcessContext::Current().GetState<FModularFeatures>();
}
