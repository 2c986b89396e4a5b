/*
 * Turns on replication for the capture zone as it is constructed.
 */
#include "ExampleGame/ArenaCaptureZoneComponent.h"

UArenaCaptureZoneComponent::UArenaCaptureZoneComponent()
{
	SetIsReplicated(true);
}
