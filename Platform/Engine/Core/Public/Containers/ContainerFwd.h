/*
 * Declares the containers so headers can name them without including their definitions.
 */
#pragma once

template <typename T> class TArray;
template <typename K, typename V> class TMap;
template <typename T> class TSet;
class FString;
