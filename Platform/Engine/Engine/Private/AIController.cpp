/*
 * AI controllers start without a player state and without the replication AController turns on.
 */
#include "AIController.h"

AAIController::AAIController()
{
	bWantsPlayerState = false;
	bReplicates = false;
}
