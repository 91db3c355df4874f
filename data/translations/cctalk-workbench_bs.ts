<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="bs">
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
        <source>'%1' is not a capture file: %2</source>
        <translation>'%1' nije datoteka zapisa: %2</translation>
    </message>
    <message>
        <source>Showing the capture file %1 alone; monitoring is paused. "%2" goes back to the live traffic, "%3" empties the page.</source>
        <translation>Prikazan je samo zapis %1; pracenje je pauzirano. "%2" vraca na promet uzivo, "%3" prazni stranicu.</translation>
    </message>
</context>
</TS>
