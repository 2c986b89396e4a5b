// Logged-in Steam players with one lobby owner, and the attribute values lobby tests write.
#pragma once

#include "SteamTestPlayers.h"

namespace SteamTest
{
	inline FTandemoraAttribute IntAttribute(int64 Value)
	{
		FTandemoraAttribute Attribute;
		Attribute.Type = ETandemoraAttributeType::Int;
		Attribute.IntValue = Value;
		return Attribute;
	}

	inline FTandemoraAttribute FloatAttribute(double Value)
	{
		FTandemoraAttribute Attribute;
		Attribute.Type = ETandemoraAttributeType::Float;
		Attribute.FloatValue = Value;
		return Attribute;
	}

	inline FTandemoraAttribute BoolAttribute(bool bValue)
	{
		FTandemoraAttribute Attribute;
		Attribute.Type = ETandemoraAttributeType::Bool;
		Attribute.bBoolValue = bValue;
		return Attribute;
	}

	// Type is left at the struct's default, so this gives a string attribute only while that
	// default is String.
	inline FTandemoraAttribute StringAttribute(const TCHAR* Value)
	{
		FTandemoraAttribute Attribute;
		Attribute.StringValue = Value;
		return Attribute;
	}

	/** Two or three logged-in players; player 0 owns a public lobby in the bucket "arena". */
	struct FSteamLobbyPlayers : FSteamPlayers
	{
		// A constructor cannot use ASSERT_TRUE, which returns from its function, so a failed login
		// is recorded and the rest still log in.
		explicit FSteamLobbyPlayers(int32 Num = 3, FAdjust Adjust = FAdjust()) : FSteamPlayers(Num, std::move(Adjust))
		{
			for (int32 Index = 0; Index < Num; ++Index)
			{
				EXPECT_TRUE(LogIn(Index).IsSuccess());
			}
		}

		// Stores the new id in LobbyId, which JoinAndAnnounce and Lobby read, so it has to run
		// before them unless a test sets LobbyId itself.
		FString CreateArena(int64 Level = 5)
		{
			FTandemoraLobbySettings Settings;
			Settings.Bucket = TEXT("arena");
			Settings.MaxMembers = 4;
			Settings.Attributes.Add(TEXT("level"), IntAttribute(Level));
			const FLobbyOutcome Outcome = CreateLobby(0, Settings);
			EXPECT_TRUE(Outcome.Error.IsSuccess()) << *Outcome.Error.Message;
			LobbyId = Outcome.Value.LobbyId;
			return LobbyId;
		}

		/** B joins and is announced to A. */
		void JoinAndAnnounce(int32 Index)
		{
			ASSERT_TRUE(JoinLobby(Index, LobbyId).Error.IsSuccess());
			// The join completes for the joiner first; the extra second lets its entry and member
			// data reach player 0, so that later event counts do not include this announcement.
			RunFor(1.0);
		}

		const FTandemoraLobby& Cached(int32 Index) { return Backend(Index)->GetCachedLobby(); }
		// Converted anew at each call, so it follows LobbyId when a test assigns it.
		CSteamID Lobby() const { return LobbyOf(LobbyId); }

		FString LobbyId;
	};
}

using SteamTest::BoolAttribute;
using SteamTest::FloatAttribute;
using SteamTest::FSteamLobbyPlayers;
using SteamTest::IntAttribute;
using SteamTest::StringAttribute;
