<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AppDelegate</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>EmptyLibraryHint</name>
    <message>
        <source>No videos yet. Tap the camera to record one.</source>
        <translation>Noch keine Videos. Tippe auf die Kamera, um eines aufzunehmen.</translation>
    </message>
</context>
<context>
    <name>FacebookShareViewController</name>
    <message>
        <source>Vantory Video</source>
        <translation>Vantory-Video</translation>
    </message>
    <message>
        <source>Post to Facebook</source>
        <translation>Auf Facebook posten</translation>
    </message>
    <message>
        <source>Post</source>
        <translation>Posten</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Video Title</source>
        <translation>Videotitel</translation>
    </message>
    <message>
        <source>Posting...</source>
        <translation>Wird gepostet …</translation>
    </message>
    <message>
        <source>Post Failed</source>
        <translation>Posten fehlgeschlagen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>FacebookVideoActivity</name>
    <message>
        <source>Facebook</source>
        <translation>Facebook</translation>
    </message>
</context>
<context>
    <name>MainViewController</name>
    <message>
        <source>Vantory</source>
        <extracomment>The application&apos;s name, the list&apos;s title.</extracomment>
        <translation>Vantory</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>Return opens a video, Delete deletes it</source>
        <translation>Eingabetaste öffnet ein Video, Entf löscht es</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menü</translation>
    </message>
    <message>
        <source>Library Rebuilt</source>
        <translation>Mediathek neu aufgebaut</translation>
    </message>
    <message>
        <source>The library could not be read and was set aside as &quot;%1&quot; in Documents. Your videos are being listed again from their files.</source>
        <translation>Die Mediathek konnte nicht gelesen werden und wurde als „%1“ in „Documents“ beiseitegelegt. Deine Videos werden aus ihren Dateien neu aufgelistet.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Video deleted</source>
        <translation>Video gelöscht</translation>
    </message>
</context>
<context>
    <name>SettingsViewController</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Drunkenness</source>
        <translation>Beschwipstheit</translation>
    </message>
    <message>
        <source># of Drinks</source>
        <translation>Drinks</translation>
    </message>
    <message>
        <source>Logout of Facebook</source>
        <translation>Von Facebook abmelden</translation>
    </message>
    <message>
        <source>Login with Facebook</source>
        <translation>Mit Facebook anmelden</translation>
    </message>
    <message>
        <source>The chosen camera is not connected; %1 is used instead.</source>
        <translation>Die gewählte Kamera ist nicht angeschlossen; stattdessen wird „%1“ verwendet.</translation>
    </message>
    <message>
        <source>The chosen microphone is not connected; %1 is used instead.</source>
        <translation>Das gewählte Mikrofon ist nicht angeschlossen; stattdessen wird „%1“ verwendet.</translation>
    </message>
    <message>
        <source>The chosen camera is not connected, and there is no other.</source>
        <translation>Die gewählte Kamera ist nicht angeschlossen, und es gibt keine andere.</translation>
    </message>
    <message>
        <source>The chosen microphone is not connected, and there is no other.</source>
        <translation>Das gewählte Mikrofon ist nicht angeschlossen, und es gibt kein anderes.</translation>
    </message>
    <message>
        <source>Device not found</source>
        <translation>Gerät nicht gefunden</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>%1 s</source>
        <extracomment>The self-timer&apos;s delay, in seconds.</extracomment>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Mirror preview</source>
        <translation>Vorschau spiegeln</translation>
    </message>
    <message>
        <source>Self-timer</source>
        <translation>Selbstauslöser</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Mikrofon</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>None</source>
        <comment>camera</comment>
        <extracomment>No camera at all.</extracomment>
        <translation>Keine</translation>
    </message>
    <message>
        <source>None</source>
        <comment>microphone</comment>
        <extracomment>No microphone at all.</extracomment>
        <translation>Keines</translation>
    </message>
</context>
<context>
    <name>UndoNotice</name>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
</context>
<context>
    <name>VideoViewController</name>
    <message>
        <source>Record</source>
        <translation>Aufnehmen</translation>
    </message>
    <message>
        <source>Drunkenness</source>
        <translation>Beschwipstheit</translation>
    </message>
    <message>
        <source>Close camera</source>
        <translation>Kamera schließen</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Aufnahme beenden</translation>
    </message>
    <message>
        <source>Recording stopped</source>
        <translation>Aufnahme angehalten</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Resume recording</source>
        <translation>Aufnahme fortsetzen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>P</source>
        <translation>P</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Leertaste</translation>
    </message>
    <message>
        <source>Space left: %1</source>
        <translation>Noch Platz für %1</translation>
    </message>
    <message>
        <source>Device not found</source>
        <translation>Gerät nicht gefunden</translation>
    </message>
    <message>
        <source>The chosen camera and microphone are not connected; the defaults are used instead.</source>
        <translation>Die gewählte Kamera und das gewählte Mikrofon sind nicht angeschlossen; stattdessen werden die Standardgeräte verwendet.</translation>
    </message>
    <message>
        <source>The chosen camera is not connected; the default is used instead.</source>
        <translation>Die gewählte Kamera ist nicht angeschlossen; stattdessen wird die Standardkamera verwendet.</translation>
    </message>
    <message>
        <source>The chosen microphone is not connected; the default is used instead.</source>
        <translation>Das gewählte Mikrofon ist nicht angeschlossen; stattdessen wird das Standardmikrofon verwendet.</translation>
    </message>
    <message>
        <source>No camera was found.</source>
        <translation>Es wurde keine Kamera gefunden.</translation>
    </message>
    <message>
        <source>The camera gives no picture.</source>
        <translation>Die Kamera liefert kein Bild.</translation>
    </message>
    <message>
        <source>The camera is no longer available.</source>
        <translation>Die Kamera ist nicht mehr verfügbar.</translation>
    </message>
    <message>
        <source>The storage is full.</source>
        <translation>Der Speicher ist voll.</translation>
    </message>
    <message>
        <source>The movie could not be written further (%1).</source>
        <translation>Der Film konnte nicht weitergeschrieben werden (%1).</translation>
    </message>
    <message>
        <source>Nothing of this recording could be kept.</source>
        <translation>Von dieser Aufnahme konnte nichts erhalten werden.</translation>
    </message>
    <message>
        <source>Less than a second of the recording was saved to your videos.</source>
        <translation>Weniger als eine Sekunde der Aufnahme wurde in deinen Videos gesichert.</translation>
    </message>
    <message>
        <source>The first second of the recording was saved to your videos.</source>
        <translation>Die erste Sekunde der Aufnahme wurde in deinen Videos gesichert.</translation>
    </message>
    <message numerus="yes">
        <source>The first %n seconds of the recording were saved to your videos.</source>
        <translation>
            <numerusform>Die erste Sekunde der Aufnahme wurde in deinen Videos gesichert.</numerusform>
            <numerusform>Die ersten %n Sekunden der Aufnahme wurden in deinen Videos gesichert.</numerusform>
        </translation>
    </message>
    <message>
        <source>Recording without sound: no microphone was found.</source>
        <translation>Aufnahme ohne Ton: Es wurde kein Mikrofon gefunden.</translation>
    </message>
    <message>
        <source>Storage is almost full: less than a minute of recording fits.</source>
        <translation>Der Speicher ist fast voll: Es passt weniger als eine Minute Aufnahme darauf.</translation>
    </message>
    <message>
        <source>Cancel self-timer</source>
        <translation>Selbstauslöser abbrechen</translation>
    </message>
    <message numerus="yes">
        <source>Recording in %n seconds</source>
        <translation>
            <numerusform>Aufnahme in %n Sekunde</numerusform>
            <numerusform>Aufnahme in %n Sekunden</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>VideoViewerViewController</name>
    <message>
        <source>Movie</source>
        <translation>Film</translation>
    </message>
    <message>
        <source>Space plays and pauses, Left and Right seek 5 seconds, F toggles full screen</source>
        <translation>Leertaste spielt ab und pausiert, Links und Rechts springen 5 Sekunden, F schaltet das Vollbild um</translation>
    </message>
    <message>
        <source>Check out this video I made with Vantory</source>
        <translation>Schau dir dieses Video an, das ich mit Vantory gemacht habe</translation>
    </message>
</context>
<context>
    <name>facebook::Client</name>
    <message>
        <source>Facebook sharing is not available in this version</source>
        <translation>Das Teilen auf Facebook ist in dieser Version nicht verfügbar</translation>
    </message>
    <message>
        <source>The Facebook login address must use HTTPS.</source>
        <translation>Die Anmeldeadresse von Facebook muss HTTPS verwenden.</translation>
    </message>
    <message>
        <source>The web browser could not be opened for the Facebook login.</source>
        <translation>Der Webbrowser konnte für die Anmeldung bei Facebook nicht geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>facebook::Session</name>
    <message>
        <source>The session was replaced</source>
        <translation>Die Sitzung wurde ersetzt</translation>
    </message>
    <message>
        <source>The Facebook session is not open</source>
        <translation>Die Facebook-Sitzung ist nicht geöffnet</translation>
    </message>
    <message>
        <source>Another Facebook login is in progress</source>
        <translation>Eine andere Facebook-Anmeldung läuft bereits</translation>
    </message>
    <message>
        <source>The session was closed</source>
        <translation>Die Sitzung wurde geschlossen</translation>
    </message>
    <message>
        <source>The permission was not granted</source>
        <translation>Die Berechtigung wurde nicht erteilt</translation>
    </message>
    <message>
        <source>The permission request was not completed</source>
        <translation>Die Anfrage nach der Berechtigung wurde nicht abgeschlossen</translation>
    </message>
</context>
<context>
    <name>media::MoviePlayer</name>
    <message>
        <source>This movie cannot be played.</source>
        <translation>Dieser Film lässt sich nicht abspielen.</translation>
    </message>
    <message>
        <source>%1 (F)</source>
        <translation>%1 (F)</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Vollbild</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Position (Left, Right: 5 seconds)</source>
        <extracomment>The keys of the position slider.</extracomment>
        <translation>Position (Links, Rechts: 5 Sekunden)</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>%1 (Space)</source>
        <extracomment>A tooltip: Play or Pause, then its key.</extracomment>
        <translation>%1 (Leertaste)</translation>
    </message>
    <message>
        <source>Exit Full Screen</source>
        <translation>Vollbild beenden</translation>
    </message>
</context>
<context>
    <name>ui::Accessibility</name>
    <message>
        <source>%1 (%2)</source>
        <extracomment>A tooltip: what a control does, then its keys.</extracomment>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>ui::ActivityViewController</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
</context>
<context>
    <name>ui::AlertView</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ui::BarButtonItem</name>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Sichern</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Teilen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Reply</source>
        <translation>Antworten</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
</context>
<context>
    <name>ui::NavigationBar</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Escape, Alt+Left</source>
        <translation>Esc, Alt+Links</translation>
    </message>
</context>
<context>
    <name>ui::Slider</name>
    <message>
        <source>%1: %2 of 10</source>
        <extracomment>A slider read aloud: its name, then its position in tenths.</extracomment>
        <translation>%1: %2 von 10</translation>
    </message>
</context>
<context>
    <name>ui::SystemActivities</name>
    <message>
        <source>Save to Files</source>
        <translation>In Dateien sichern</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Wird gesichert …</translation>
    </message>
    <message>
        <source>Saving... %1%</source>
        <translation>Wird gesichert … %1 %</translation>
    </message>
    <message>
        <source>Open With</source>
        <translation>Öffnen mit</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Movies (*.m4v *.mp4 *.mov)</source>
        <translation>Filme (*.m4v *.mp4 *.mov)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Saved to Files in %1</source>
        <translation>Gesichert in %1</translation>
    </message>
    <message>
        <source>Not Saved</source>
        <translation>Nicht gesichert</translation>
    </message>
    <message>
        <source>The movie could not be saved in %1: %2</source>
        <translation>Der Film konnte nicht in %1 gesichert werden: %2</translation>
    </message>
    <message>
        <source>Cannot Open</source>
        <translation>Öffnen nicht möglich</translation>
    </message>
    <message>
        <source>No program on this computer could open the movie.</source>
        <translation>Kein Programm auf diesem Computer konnte den Film öffnen.</translation>
    </message>
    <message>
        <source>Cannot Write Mail</source>
        <translation>E-Mail nicht möglich</translation>
    </message>
    <message>
        <source>The mail program could not be opened with the movie attached.</source>
        <translation>Das E-Mail-Programm konnte nicht mit dem Film als Anhang geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>ui::TableView</name>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>ui::TableViewCell</name>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>ui::Window</name>
    <message>
        <source>Vantory</source>
        <translation>Vantory</translation>
    </message>
</context>
</TS>
