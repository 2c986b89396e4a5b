// The objects behind the lobby details, lobby search and lobby modification handles.
#pragma once

#include "EOSServiceData.h"

/** A read-only copy of one lobby version. */
struct FEOSLobbyDetailsObject : FEOSObject
{
	std::shared_ptr<const FEOSLobbyState> Lobby;
};

struct FEOSLobbySearchObject : FEOSObject
{
	uint32 MaxResults = 1;
	std::vector<std::pair<FEOSAttribute, EOS_EComparisonOp>> Parameters;
	std::string LobbyId;
	bool bFinding = false;
	/** As of the last search that completed. */
	std::vector<std::shared_ptr<const FEOSLobbyState>> Results;
};

/** What a modification holds, in the order it was written; applied whole or not at all. */
struct FEOSLobbyChanges
{
	std::vector<FEOSAttribute> SetAttributes;
	std::vector<std::string> RemovedAttributes;
	std::vector<FEOSAttribute> SetMemberAttributes;
	std::vector<std::string> RemovedMemberAttributes;
	int64 MaxMembers = -1;
	int32 PermissionLevel = -1;

	bool ChangesLobby() const { return !SetAttributes.empty() || !RemovedAttributes.empty() || MaxMembers >= 0 || PermissionLevel >= 0; }
	bool ChangesMember() const { return !SetMemberAttributes.empty() || !RemovedMemberAttributes.empty(); }
};

struct FEOSLobbyModificationObject : FEOSObject
{
	std::string LobbyId;
	std::string LocalUserId;
	FEOSLobbyChanges Changes;
};

/** A new tracked lobby details handle over a lobby version. */
EOS_HLobbyDetails EOSNewLobbyDetails(FEOSPlatform& Platform, const std::shared_ptr<const FEOSLobbyState>& Lobby);
