// The Web API ticket the service login takes: one request for all callers, one token for all.
#include "SteamTestPlayers.h"

#include "SimSeams.h"

namespace
{
	// The one message expected for every failure case below, whatever went wrong with the ticket.
	const TCHAR* const NoTicket = TEXT("Steam did not issue a Web API ticket");

	// Makes all three requests in a single Execute on player 0, so the later ones are made before
	// the test runs the simulation on. Order records the sequence of completions. Both arrays are
	// captured by reference and must outlive the requests.
	void AskThrice(FSteamPlayers& P, TArray<FTokenOutcome>& Outcomes, TArray<int32>& Order)
	{
		// Sized before the first request, so Outcomes[Index] is valid even if a completion runs at
		// once.
		Outcomes.SetNum(3);
		P.In(0, [&]
		{
			for (int32 Index = 0; Index < 3; ++Index)
			{
				// Index is captured by value, since the loop variable is gone when a later
				// completion runs.
				P.Backend(0)->RequestExternalToken([&, Index](const FTandemoraError& Error, const FTandemoraExternalToken& Token)
				{
					Order.Add(Index);
					Outcomes[Index].Callback()(Error, Token);
				});
			}
		});
	}
}

TEST(SteamTicket, ThreeCallersShareOneTicketThatTheNetworkAccepts)
{
	FSteamPlayers P(1);
	TArray<FTokenOutcome> Outcomes;
	TArray<int32> Order;
	AskThrice(P, Outcomes, Order);
	ASSERT_TRUE(P.RunUntil([&] { return Order.Num() == 3; }, 5.0));
	EXPECT_EQ(Order, TArray<int32>({0, 1, 2}));
	EXPECT_EQ(P.Net().GetCallCount(P[0], TEXT("ISteamUser::GetAuthTicketForWebApi")), 1);
	const FTandemoraExternalToken& Token = Outcomes[0].Value;
	ASSERT_TRUE(Outcomes[0].Error.IsSuccess());
	EXPECT_EQ(Token.Platform, ETandemoraPlatform::Steam);
	EXPECT_EQ(Token.PlatformUserId, P.SteamId(0));
	EXPECT_EQ(Token.DisplayName, FString(TEXT("Åsa")));
	// The token is hex text, two characters per ticket byte.
	EXPECT_EQ(Token.Token.Len(), FSteamNetwork::WebApiTicketBytes * 2);
	EXPECT_EQ(Token.Token, Token.Token.ToUpper());
	for (const FTokenOutcome& Outcome : Outcomes)
	{
		EXPECT_EQ(Outcome.Calls, 1);
		EXPECT_EQ(Outcome.Value.Token, Token.Token);
	}
	const FSimSteamTicketCheck Check = FSimSeams::CheckSteamTicket(Token.Token, TEXT("epiconlineservices"));
	EXPECT_TRUE(Check.bValid) << *Check.Reason;
	EXPECT_EQ(Check.SteamId, P.SteamId(0));
	// Each byte keeps its leading zero: 0x01 gives "01", not "1", so the length stays twice the
	// byte count.
	EXPECT_EQ(UTandemoraBackend_Steam::EncodeTicket({0x01, 0xAB}), FString(TEXT("01AB")));
}

TEST(SteamTicket, AskingAgainFromACompletionCancelsThePreviousTicket)
{
	FSteamPlayers P(1);
	FTokenOutcome First;
	FTokenOutcome Second;
	P.In(0, [&]
	{
		P.Backend(0)->RequestExternalToken([&](const FTandemoraError& Error, const FTandemoraExternalToken& Token)
		{
			First.Callback()(Error, Token);
			// The second request starts while the first completion is still running, so the
			// backend must accept a new request from inside its own callback.
			P.Backend(0)->RequestExternalToken(Second.Callback());
		});
	});
	ASSERT_TRUE(P.RunUntil([&] { return Second.Calls > 0; }, 5.0));
	EXPECT_EQ(P.Net().GetCallCount(P[0], TEXT("ISteamUser::CancelAuthTicket")), 1);
	// Two tickets were issued and one cancelled, which leaves only the second live.
	EXPECT_EQ(P.Net().GetNumLiveTickets(P.Users[0]), 1);
	EXPECT_NE(First.Value.Token, Second.Value.Token);
	EXPECT_FALSE(FSimSeams::CheckSteamTicket(First.Value.Token, TEXT("epiconlineservices")).bValid);
	EXPECT_TRUE(FSimSeams::CheckSteamTicket(Second.Value.Token, TEXT("epiconlineservices")).bValid);
}

TEST(SteamTicket, EveryCallerFailsWhenSteamIssuesNoTicket)
{
	struct FCase
	{
		const TCHAR* Name;
		TFunction<void(FSteamPlayers&)> Inject;
		// Simulated seconds allowed for the failure. Only values above 2.0 change the run, by
		// adding an earlier check that nobody has been answered yet.
		double Wait;
	};
	const FCase Cases[] = {
		{TEXT("handle 0"), [](FSteamPlayers& P) { P.Faults().FailCall(TEXT("ISteamUser::GetAuthTicketForWebApi"), 0); }, 0.0},
		{TEXT("failure"), [](FSteamPlayers& P) { P.Faults().ForceResult(TEXT("ISteamUser::GetAuthTicketForWebApi"), k_EResultFail); }, 1.0},
		{TEXT("empty ticket"), [](FSteamPlayers& P) { P.Faults().FailCall(TEXT("Steam.Ticket.Empty")); }, 1.0},
		{TEXT("length past the response"), [](FSteamPlayers& P) { P.Faults().FailCall(TEXT("Steam.Ticket.Oversized")); }, 1.0},
		{TEXT("never answered"), [](FSteamPlayers& P) { P.Faults().Hold(TEXT("Steam.Callback.168")); }, UTandemoraBackend_Steam::WebApiTicketTimeoutSeconds + 1.0},
		{TEXT("stale answer"), [](FSteamPlayers& P) { P.Faults().FailCall(TEXT("Steam.Ticket.Stale")); }, UTandemoraBackend_Steam::WebApiTicketTimeoutSeconds + 1.0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FSteamPlayers P(1);
		// Injected after the player has started and before the first request, so the fault is in
		// place when the ticket is asked for.
		Case.Inject(P);
		TArray<FTokenOutcome> Outcomes;
		TArray<int32> Order;
		AskThrice(P, Outcomes, Order);
		if (Case.Wait > 2.0)
		{
			// For the timeout cases Wait is the timeout plus 1, so this stops 1 second before the
			// timeout and the next 2 seconds run to 1 second past it.
			P.RunFor(Case.Wait - 2.0);
			EXPECT_EQ(Order.Num(), 0);
		}
		P.RunFor(2.0);
		ASSERT_EQ(Order, TArray<int32>({0, 1, 2}));
		for (const FTokenOutcome& Outcome : Outcomes)
		{
			EXPECT_EQ(Outcome.Error.Result, ETandemoraResult::Failed);
			EXPECT_EQ(Outcome.Error.Message, FString(NoTicket));
			EXPECT_TRUE(Outcome.Value.Token.IsEmpty());
		}
		// A late answer changes nothing.
		P.Faults().ClearAll();
		P.RunFor(2.0);
		// A caller completed twice would push the count past 3.
		EXPECT_EQ(Order.Num(), 3);
	}
}
