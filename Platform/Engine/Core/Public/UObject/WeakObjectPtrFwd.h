// Forward declaration of the object model's weak pointer, so that Core's delegates can bind
// UObjects weakly without depending on CoreUObject. CoreUObject defines it (Get() returns the
// object or null once it is destroyed; IsValid()).
#pragma once

template<typename T> struct TWeakObjectPtr;
