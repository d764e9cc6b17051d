<?xml version='1.0' encoding='utf-8'?>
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
        <extracomment>The application's name, the list's title.</extracomment>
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
        <source>The movie could not be written further (%1). Everything up to the last complete second is kept.</source>
        <translation>Der Film konnte nicht weitergeschrieben werden (%1). Alles bis zur letzten vollständigen Sekunde bleibt erhalten.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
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
        <source>Not saved: %1</source>
        <translation>Nicht gesichert: %1</translation>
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
