<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="bs">
<context>
    <name>AcceptorPanel</name>
    <message>
        <source>Master inhibit</source>
        <translation>Glavna zabrana</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Pokreni</translation>
    </message>
    <message>
        <source>Clear totals</source>
        <translation>Obrisi zbirove</translation>
    </message>
    <message>
        <source>Master inhibit not set: </source>
        <translation>Glavna zabrana nije postavljena: </translation>
    </message>
    <message>
        <source>Polling stopped</source>
        <translation>Ispitivanje zaustavljeno</translation>
    </message>
    <message>
        <source>Inhibits not read: </source>
        <translation>Zabrane nisu procitane: </translation>
    </message>
    <message>
        <source>%1 at %2: ready; &quot;Start&quot; polls every %3 ms</source>
        <translation>%1 na %2: spreman; &quot;Pokreni&quot; ispituje svakih %3 ms</translation>
    </message>
    <message>
        <source>Inhibits not written: </source>
        <translation>Zabrane nisu upisane: </translation>
    </message>
    <message>
        <source>The device restarted; its category was not read: </source>
        <translation>Uredjaj se ponovo pokrenuo; njegova kategorija nije procitana: </translation>
    </message>
    <message>
        <source>Polling stopped: address %1 restarted as a %2; &quot;Connect&quot; reads it anew</source>
        <translation>Ispitivanje zaustavljeno: adresa %1 se ponovo pokrenula kao %2; &quot;Spoji&quot; je cita iznova</translation>
    </message>
    <message>
        <source>The device restarted: inhibits read again</source>
        <translation>Uredjaj se ponovo pokrenuo: zabrane procitane iznova</translation>
    </message>
</context>
<context>
    <name>BillPanel</name>
    <message>
        <source>Bill table</source>
        <translation>Tabela novcanica</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Tip</translation>
    </message>
    <message>
        <source>Bill ID</source>
        <translation>ID novcanice</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Vrijednost</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Ukljucen</translation>
    </message>
    <message>
        <source>Bill validator</source>
        <translation>Citac novcanica</translation>
    </message>
    <message>
        <source>Escrow</source>
        <translation>Escrow</translation>
    </message>
    <message>
        <source>Escrow empty</source>
        <translation>Escrow prazan</translation>
    </message>
    <message>
        <source>Bill in escrow</source>
        <translation>Novcanica u escrow-u</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Prihvati</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Vrati</translation>
    </message>
    <message>
        <source>Bill in escrow: automatic choice</source>
        <translation>Novcanica u escrow-u: automatski izbor</translation>
    </message>
    <message>
        <source>ask</source>
        <translation>pitaj</translation>
    </message>
    <message>
        <source>accept</source>
        <translation>prihvati</translation>
    </message>
    <message>
        <source>return</source>
        <translation>vrati</translation>
    </message>
    <message>
        <source>&amp;Escrowed bills:</source>
        <translation>&amp;Novcanice u escrow-u:</translation>
    </message>
    <message>
        <source>Escrow not set: </source>
        <translation>Escrow nije postavljen: </translation>
    </message>
    <message>
        <source>In escrow: type %1</source>
        <translation>U escrow-u: tip %1</translation>
    </message>
    <message>
        <source>: done</source>
        <translation>: gotovo</translation>
    </message>
    <message>
        <source> failed: </source>
        <translation> nije uspjelo: </translation>
    </message>
</context>
<context>
    <name>CoinPanel</name>
    <message>
        <source>Coin table</source>
        <translation>Tabela kovanica</translation>
    </message>
    <message>
        <source>Ch</source>
        <translation>Kan</translation>
    </message>
    <message>
        <source>Coin ID</source>
        <translation>ID kovanice</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Vrijednost</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Ukljucen</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Put</translation>
    </message>
    <message>
        <source>Coin acceptor</source>
        <translation>Citac kovanica</translation>
    </message>
</context>
<context>
    <name>ConformancePanel</name>
    <message>
        <source>pass</source>
        <translation>prolazi</translation>
    </message>
    <message>
        <source>fail</source>
        <translation>pada</translation>
    </message>
    <message>
        <source>warn</source>
        <translation>upozorenje</translation>
    </message>
    <message>
        <source>unsupported</source>
        <translation>nije podrzano</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>preskoceno</translation>
    </message>
    <message>
        <source>Conformance</source>
        <translation>Uskladjenost</translation>
    </message>
    <message>
        <source>Save report...</source>
        <translation>Sacuvaj izvjestaj...</translation>
    </message>
    <message>
        <source>Conformance rules</source>
        <translation>Pravila uskladjenosti</translation>
    </message>
    <message>
        <source>Rule</source>
        <translation>Pravilo</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>Ocjena</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Pojedinosti</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Izvor</translation>
    </message>
    <message>
        <source>Save conformance report</source>
        <translation>Sacuvaj izvjestaj o uskladjenosti</translation>
    </message>
    <message>
        <source>HTML report (*.html)</source>
        <translation>HTML izvjestaj (*.html)</translation>
    </message>
    <message>
        <source>Connect to a device first</source>
        <translation>Prvo se spojite na uredjaj</translation>
    </message>
    <message>
        <source>No port is open: open one on page &quot;CCTalk&quot;</source>
        <translation>Nijedan port nije otvoren: otvorite ga na stranici &quot;CCTalk&quot;</translation>
    </message>
    <message>
        <source>Conformance: running the rules at address %1</source>
        <translation>Uskladjenost: provjera pravila na adresi %1</translation>
    </message>
    <message>
        <source>Conformance: address %1 does not answer</source>
        <translation>Uskladjenost: adresa %1 ne odgovara</translation>
    </message>
    <message>
        <source>Conformance at address %1: %2 pass, %3 fail, %4 warn, %5 unsupported, %6 skipped</source>
        <translation>Uskladjenost na adresi %1: %2 prolazi, %3 pada, %4 upozorenja, %5 nije podrzano, %6 preskoceno</translation>
    </message>
    <message>
        <source>Report not saved: %1</source>
        <translation>Izvjestaj nije sacuvan: %1</translation>
    </message>
    <message>
        <source>Report saved to %1</source>
        <translation>Izvjestaj sacuvan u %1</translation>
    </message>
</context>
<context>
    <name>DeviceSession</name>
    <message>
        <source>Polling every %1 ms</source>
        <translation>Ispitivanje svakih %1 ms</translation>
    </message>
    <message>
        <source>No port is open: open one on page &quot;CCTalk&quot;</source>
        <translation>Nijedan port nije otvoren: otvorite ga na stranici &quot;CCTalk&quot;</translation>
    </message>
    <message>
        <source>Polling stopped: the port was closed</source>
        <translation>Ispitivanje zaustavljeno: port je zatvoren</translation>
    </message>
    <message>
        <source>Polling stopped: %1 polls failed in a row (%2); &quot;Start&quot; resumes</source>
        <translation>Ispitivanje zaustavljeno: %1 ispitivanja zaredom nije uspjelo (%2); &quot;Pokreni&quot; nastavlja</translation>
    </message>
    <message>
        <source>Poll failed: %1 (%2 in a row)</source>
        <translation>Ispitivanje nije uspjelo: %1 (%2 zaredom)</translation>
    </message>
</context>
<context>
    <name>DevicesPage</name>
    <message>
        <source>build </source>
        <translation>verzija </translation>
    </message>
    <message>
        <source>serial %1</source>
        <translation>serijski broj %1</translation>
    </message>
    <message>
        <source>software </source>
        <translation>softver </translation>
    </message>
    <message>
        <source>(no identity read)</source>
        <translation>(identitet nije procitan)</translation>
    </message>
    <message>
        <source>Device status</source>
        <translation>Stanje uredjaja</translation>
    </message>
    <message>
        <source>Device address</source>
        <translation>Adresa uredjaja</translation>
    </message>
    <message>
        <source>&amp;Address:</source>
        <translation>&amp;Adresa:</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Spoji</translation>
    </message>
    <message>
        <source>Device identity</source>
        <translation>Identitet uredjaja</translation>
    </message>
    <message>
        <source>Device self-check</source>
        <translation>Samoprovjera uredjaja</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Zaustavi</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Pokreni</translation>
    </message>
    <message>
        <source>The address is a number 2..255</source>
        <translation>Adresa je broj 2..255</translation>
    </message>
    <message>
        <source>No port is open: open one on page &quot;CCTalk&quot;</source>
        <translation>Nijedan port nije otvoren: otvorite ga na stranici &quot;CCTalk&quot;</translation>
    </message>
    <message>
        <source>Connecting to %1</source>
        <translation>Spajanje na %1</translation>
    </message>
    <message>
        <source>Encryption code</source>
        <translation>Sifra enkripcije</translation>
    </message>
    <message>
        <source>The six-digit code of a device with packet encryption; empty for none</source>
        <translation>Sestocifrena sifra uredjaja s enkripcijom paketa; prazno za uredjaj bez nje</translation>
    </message>
    <message>
        <source>C&amp;ode:</source>
        <translation>Si&amp;fra:</translation>
    </message>
    <message>
        <source>The encryption code is six digits 0-9, or empty for a device without</source>
        <translation>Sifra enkripcije je sest cifara 0-9, ili prazno za uredjaj bez nje</translation>
    </message>
    <message>
        <source>Connecting to %1 with its encryption code</source>
        <translation>Spajanje na %1 s njegovom sifrom enkripcije</translation>
    </message>
    <message>
        <source>no valid reply: a wrong encryption code?</source>
        <translation>nema ispravnog odgovora: pogresna sifra enkripcije?</translation>
    </message>
    <message>
        <source>Address %1: %2</source>
        <translation>Adresa %1: %2</translation>
    </message>
    <message>
        <source>Self-check: </source>
        <translation>Samoprovjera: </translation>
    </message>
    <message>
        <source>Address %1 is a %2: identity and self-check only</source>
        <translation>Adresa %1 je %2: samo identitet i samoprovjera</translation>
    </message>
    <message>
        <source>enabled</source>
        <translation>ukljucen</translation>
    </message>
    <message>
        <source>inhibited</source>
        <translation>zabranjen</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Servis</translation>
    </message>
</context>
<context>
    <name>EventKind</name>
    <message>
        <source>coin</source>
        <translation>kovanica</translation>
    </message>
    <message>
        <source>bill</source>
        <translation>novcanica</translation>
    </message>
    <message>
        <source>escrow</source>
        <translation>escrow</translation>
    </message>
    <message>
        <source>error</source>
        <translation>greska</translation>
    </message>
    <message>
        <source>status</source>
        <translation>stanje</translation>
    </message>
    <message>
        <source>reject</source>
        <translation>odbijeno</translation>
    </message>
    <message>
        <source>fraud</source>
        <translation>prevara</translation>
    </message>
    <message>
        <source>fatal</source>
        <translation>kobno</translation>
    </message>
</context>
<context>
    <name>EventListModel</name>
    <message>
        <source>channel %1</source>
        <translation>kanal %1</translation>
    </message>
    <message>
        <source>type %1</source>
        <translation>tip %1</translation>
    </message>
    <message>
        <source>  path %1</source>
        <translation>  put %1</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Vrijeme</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Dogadjaj</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Detalji</translation>
    </message>
    <message>
        <source>reset</source>
        <translation>reset</translation>
    </message>
    <message>
        <source>the device restarted its count</source>
        <translation>uredjaj je ponovo pokrenuo brojanje</translation>
    </message>
    <message>
        <source>lost</source>
        <translation>izgubljeno</translation>
    </message>
    <message>
        <source>%1 events lost</source>
        <translation>%1 dogadjaja izgubljeno</translation>
    </message>
    <message>
        <source>malformed</source>
        <translation>neispravno</translation>
    </message>
</context>
<context>
    <name>EventViews</name>
    <message>
        <source>Coin</source>
        <translation>Kovanice</translation>
    </message>
    <message>
        <source>Bill</source>
        <translation>Novcanice</translation>
    </message>
    <message>
        <source>%1 events</source>
        <translation>%1: dogadjaji</translation>
    </message>
    <message>
        <source>newest on top</source>
        <translation>najnoviji na vrhu</translation>
    </message>
    <message>
        <source>%1 totals</source>
        <translation>%1: zbirovi</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>Zbir</translation>
    </message>
    <message>
        <source>Count</source>
        <translation>Broj</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Vrijednost</translation>
    </message>
    <message>
        <source> + %1 of unknown value</source>
        <translation> + %1 nepoznate vrijednosti</translation>
    </message>
    <message>
        <source> + %1 of unknown amount</source>
        <translation> + %1 nepoznatog iznosa</translation>
    </message>
    <message>
        <source>%1 total</source>
        <translation>%1 ukupno</translation>
    </message>
</context>
<context>
    <name>HopperPanel</name>
    <message>
        <source>timeout</source>
        <translation>isteklo vrijeme</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>prekinuto</translation>
    </message>
    <message>
        <source>Hopper coin</source>
        <translation>Kovanica hopera</translation>
    </message>
    <message>
        <source>Coins to pay</source>
        <translation>Kovanica za isplatu</translation>
    </message>
    <message>
        <source>Dispense form</source>
        <translation>Oblik isplate</translation>
    </message>
    <message>
        <source>Pay</source>
        <translation>Isplati</translation>
    </message>
    <message>
        <source>Emergency stop</source>
        <translation>Hitno zaustavljanje</translation>
    </message>
    <message>
        <source>Payout progress</source>
        <translation>Tok isplate</translation>
    </message>
    <message>
        <source>%v of %m paid</source>
        <translation>%v od %m isplaceno</translation>
    </message>
    <message>
        <source>Unpaid coins</source>
        <translation>Neisplacene kovanice</translation>
    </message>
    <message>
        <source>Test hopper flags</source>
        <translation>Zastavice provjere hopera</translation>
    </message>
    <message>
        <source>Dispense count</source>
        <translation>Broj isplata</translation>
    </message>
    <message>
        <source>Read flags and count</source>
        <translation>Procitaj zastavice i broj</translation>
    </message>
    <message>
        <source>Coin:</source>
        <translation>Kovanica:</translation>
    </message>
    <message>
        <source>&amp;Pay:</source>
        <translation>&amp;Isplata:</translation>
    </message>
    <message>
        <source>Progress:</source>
        <translation>Tok:</translation>
    </message>
    <message>
        <source>Test hopper:</source>
        <translation>Provjera hopera:</translation>
    </message>
    <message>
        <source>Dispense count:</source>
        <translation>Broj isplata:</translation>
    </message>
    <message>
        <source>Hopper at %1: ready</source>
        <translation>Hoper na %1: spreman</translation>
    </message>
    <message>
        <source>none set</source>
        <translation>nijedna postavljena</translation>
    </message>
    <message>
        <source>Paying %1</source>
        <translation>Isplata %1</translation>
    </message>
    <message>
        <source>Emergency stop: %1 unpaid</source>
        <translation>Hitno zaustavljanje: %1 neisplaceno</translation>
    </message>
    <message>
        <source>Emergency stop: </source>
        <translation>Hitno zaustavljanje: </translation>
    </message>
    <message>
        <source>%1 unpaid</source>
        <translation>%1 neisplaceno</translation>
    </message>
    <message>
        <source>Payout ended: %1 of %2 paid</source>
        <translation>Isplata zavrsena: %1 od %2 isplaceno</translation>
    </message>
    <message>
        <source>, %1 unpaid</source>
        <translation>, %1 neisplaceno</translation>
    </message>
    <message>
        <source>link lost: %1 paid as far as known, %2 unknown</source>
        <translation>veza izgubljena: %1 isplaceno koliko je poznato, %2 nepoznato</translation>
    </message>
</context>
<context>
    <name>Outcome</name>
    <message>
        <source>ok</source>
        <translation>u redu</translation>
    </message>
    <message>
        <source>refused (NAK)</source>
        <translation>odbijeno (NAK)</translation>
    </message>
    <message>
        <source>busy</source>
        <translation>zauzet</translation>
    </message>
    <message>
        <source>no reply</source>
        <translation>nema odgovora</translation>
    </message>
    <message>
        <source>no echo</source>
        <translation>nema eha</translation>
    </message>
    <message>
        <source>checksum error</source>
        <translation>greska checksuma</translation>
    </message>
    <message>
        <source>wrong source</source>
        <translation>pogresan izvor</translation>
    </message>
    <message>
        <source>malformed reply</source>
        <translation>neispravan odgovor</translation>
    </message>
</context>
<context>
    <name>ServicePanel</name>
    <message>
        <source>New address</source>
        <translation>Nova adresa</translation>
    </message>
    <message>
        <source>Change address</source>
        <translation>Promijeni adresu</translation>
    </message>
    <message>
        <source>Default path</source>
        <translation>Zadani put</translation>
    </message>
    <message>
        <source>Set default path</source>
        <translation>Postavi zadani put</translation>
    </message>
    <message>
        <source>Counters</source>
        <translation>Brojaci</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Procitaj</translation>
    </message>
    <message>
        <source>Channel to teach</source>
        <translation>Kanal za ucenje</translation>
    </message>
    <message>
        <source>Teach</source>
        <translation>Nauci</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Prekini</translation>
    </message>
    <message>
        <source>Teach progress</source>
        <translation>Tok ucenja</translation>
    </message>
    <message>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <source>Enter PIN</source>
        <translation>Unesi PIN</translation>
    </message>
    <message>
        <source>Service result</source>
        <translation>Rezultat servisa</translation>
    </message>
    <message>
        <source>New &amp;address:</source>
        <translation>Nova &amp;adresa:</translation>
    </message>
    <message>
        <source>De&amp;fault path:</source>
        <translation>&amp;Zadani put:</translation>
    </message>
    <message>
        <source>Counters:</source>
        <translation>Brojaci:</translation>
    </message>
    <message>
        <source>Teac&amp;h channel:</source>
        <translation>Nauci &amp;kanal:</translation>
    </message>
    <message>
        <source>&amp;PIN:</source>
        <translation>&amp;PIN:</translation>
    </message>
    <message>
        <source>The new address is a number 2..255</source>
        <translation>Nova adresa je broj 2..255</translation>
    </message>
    <message>
        <source>Moving address %1 to %2</source>
        <translation>Adresa %1 se premjesta na %2</translation>
    </message>
    <message>
        <source>Address %1 was not moved: %2</source>
        <translation>Adresa %1 nije premjestena: %2</translation>
    </message>
    <message>
        <source>nothing answers at %1</source>
        <translation>na %1 niko ne odgovara</translation>
    </message>
    <message>
        <source>a device still answers at %1</source>
        <translation>na %1 jos odgovara uredjaj</translation>
    </message>
    <message>
        <source>Address change to %1 not verified: %2</source>
        <translation>Promjena adrese na %1 nije potvrdjena: %2</translation>
    </message>
    <message>
        <source>Moved from %1 to %2: a simple poll answers at %2 and %1 is silent</source>
        <translation>Premjesteno sa %1 na %2: jednostavan upit odgovara na %2, a %1 suti</translation>
    </message>
    <message>
        <source>Channel %1: a path is a number 1..%2</source>
        <translation>Kanal %1: put je broj 1..%2</translation>
    </message>
    <message>
        <source>Channel %1: path %2 written and read back</source>
        <translation>Kanal %1: put %2 upisan i procitan nazad</translation>
    </message>
    <message>
        <source>Channel %1: path %2 not written: %3</source>
        <translation>Kanal %1: put %2 nije upisan: %3</translation>
    </message>
    <message>
        <source>Channel %1: path %2 written, not read back: %3</source>
        <translation>Kanal %1: put %2 upisan, nije procitan nazad: %3</translation>
    </message>
    <message>
        <source>Channel %1: path %2 written, %3 read back</source>
        <translation>Kanal %1: put %2 upisan, procitano %3</translation>
    </message>
    <message>
        <source>Default path %1 written and read back</source>
        <translation>Zadani put %1 upisan i procitan nazad</translation>
    </message>
    <message>
        <source>Default path %1 not written: %2</source>
        <translation>Zadani put %1 nije upisan: %2</translation>
    </message>
    <message>
        <source>Default path %1 written, not read back: %2</source>
        <translation>Zadani put %1 upisan, nije procitan nazad: %2</translation>
    </message>
    <message>
        <source>Default path %1 written, %2 read back</source>
        <translation>Zadani put %1 upisan, procitano %2</translation>
    </message>
    <message>
        <source>inserted</source>
        <translation>ubaceno</translation>
    </message>
    <message>
        <source>accepted</source>
        <translation>prihvaceno</translation>
    </message>
    <message>
        <source>rejected</source>
        <translation>odbijeno</translation>
    </message>
    <message>
        <source>fraud</source>
        <translation>prevara</translation>
    </message>
    <message>
        <source>No counter answered: %1</source>
        <translation>Nijedan brojac nije odgovorio: %1</translation>
    </message>
    <message>
        <source>Teaching channel %1: insert the coins</source>
        <translation>Ucenje kanala %1: ubacite kovanice</translation>
    </message>
    <message>
        <source>Teaching channel %1: %2 taught</source>
        <translation>Ucenje kanala %1: nauceno %2</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>nepoznat</translation>
    </message>
    <message>
        <source>Teach of channel %1 ended: %2</source>
        <translation>Ucenje kanala %1 zavrseno: %2</translation>
    </message>
    <message>
        <source>Teach of channel %1 %2 after %3 coins: its ID is %4</source>
        <translation>Ucenje kanala %1: %2 nakon %3 kovanica, ID je %4</translation>
    </message>
    <message>
        <source>A PIN is a number 0..4294967295</source>
        <translation>PIN je broj 0..4294967295</translation>
    </message>
    <message>
        <source>PIN entered: acknowledged (protected commands answer only after the right one)</source>
        <translation>PIN unesen: potvrdjen (zasticene naredbe odgovaraju tek nakon ispravnog)</translation>
    </message>
    <message>
        <source>PIN not entered: %1</source>
        <translation>PIN nije unesen: %1</translation>
    </message>
</context>
<context>
    <name>TrafficModel</name>
    <message>
        <source>Time</source>
        <translation>Vrijeme</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Poslano</translation>
    </message>
    <message>
        <source>From -&gt; to</source>
        <translation>Od -&gt; do</translation>
    </message>
    <message>
        <source>Header</source>
        <translation>Header</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Podaci</translation>
    </message>
    <message>
        <source>Checksum</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Stanje</translation>
    </message>
    <message>
        <source>Answers</source>
        <translation>Odgovor na</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>poslano</translation>
    </message>
    <message>
        <source>echo</source>
        <translation>eho</translation>
    </message>
    <message>
        <source>partial</source>
        <translation>djelimicno</translation>
    </message>
    <message>
        <source>skipped</source>
        <translation>preskoceno</translation>
    </message>
    <message>
        <source>unanswered</source>
        <translation>bez odgovora</translation>
    </message>
    <message>
        <source>bad</source>
        <translation>lose</translation>
    </message>
    <message>
        <source>#%1 in %2</source>
        <translation>#%1 za %2</translation>
    </message>
</context>
<context>
    <name>TrafficPage</name>
    <message>
        <source>ccTalk captures (*.cap);;All files (*)</source>
        <translation>ccTalk zapisi (*.cap);;Sve datoteke (*)</translation>
    </message>
    <message>
        <source>all</source>
        <translation>sve</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pauza</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Obrisi</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>Prati</translation>
    </message>
    <message>
        <source>&amp;Address:</source>
        <translation>&amp;Adresa:</translation>
    </message>
    <message>
        <source>Address filter</source>
        <translation>Filter adrese</translation>
    </message>
    <message>
        <source>&amp;Header:</source>
        <translation>&amp;Header:</translation>
    </message>
    <message>
        <source>Header filter</source>
        <translation>Filter headera</translation>
    </message>
    <message>
        <source>hide simple polls</source>
        <translation>sakrij simple poll</translation>
    </message>
    <message>
        <source>Save capture...</source>
        <translation>Snimi zapis...</translation>
    </message>
    <message>
        <source>Open capture...</source>
        <translation>Otvori zapis...</translation>
    </message>
    <message>
        <source>Traffic table</source>
        <translation>Tabela prometa</translation>
    </message>
    <message>
        <source>decoded frames, oldest first</source>
        <translation>dekodirani okviri, najstariji prvi</translation>
    </message>
    <message>
        <source>Save capture</source>
        <translation>Snimi zapis</translation>
    </message>
    <message>
        <source>Open capture</source>
        <translation>Otvori zapis</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Nastavi</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a capture file: %2</source>
        <translation>&apos;%1&apos; nije datoteka zapisa: %2</translation>
    </message>
    <message>
        <source>Showing the capture file %1 alone; monitoring is paused. &quot;%2&quot; goes back to the live traffic, &quot;%3&quot; empties the page.</source>
        <translation>Prikazan je samo zapis %1; pracenje je pauzirano. &quot;%2&quot; vraca na promet uzivo, &quot;%3&quot; prazni stranicu.</translation>
    </message>
</context>
</TS>
