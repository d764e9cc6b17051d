<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>AppDelegate</name>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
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
        <translation>Aucune vidéo pour l’instant. Touchez la caméra pour en enregistrer une.</translation>
    </message>
</context>
<context>
    <name>FacebookShareViewController</name>
    <message>
        <source>Vantory Video</source>
        <translation>Vidéo Vantory</translation>
    </message>
    <message>
        <source>Post to Facebook</source>
        <translation>Publier sur Facebook</translation>
    </message>
    <message>
        <source>Post</source>
        <translation>Publier</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Échap</translation>
    </message>
    <message>
        <source>Video Title</source>
        <translation>Titre de la vidéo</translation>
    </message>
    <message>
        <source>Posting...</source>
        <translation>Publication…</translation>
    </message>
    <message>
        <source>Post Failed</source>
        <translation>Échec de la publication</translation>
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
        <translation>Retour</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Caméra</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Vidéos</translation>
    </message>
    <message>
        <source>Return opens a video, Delete deletes it</source>
        <translation>Entrée ouvre une vidéo, Suppr la supprime</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>Library Rebuilt</source>
        <translation>Vidéothèque reconstruite</translation>
    </message>
    <message>
        <source>The library could not be read and was set aside as &quot;%1&quot; in Documents. Your videos are being listed again from their files.</source>
        <translation>La vidéothèque n’a pas pu être lue et a été mise de côté sous le nom « %1 » dans Documents. Vos vidéos sont à nouveau répertoriées à partir de leurs fichiers.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Video deleted</source>
        <translation>Vidéo supprimée</translation>
    </message>
</context>
<context>
    <name>SettingsViewController</name>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Drunkenness</source>
        <translation>Ivresse</translation>
    </message>
    <message>
        <source># of Drinks</source>
        <translation>Verres</translation>
    </message>
    <message>
        <source>Logout of Facebook</source>
        <translation>Se déconnecter de Facebook</translation>
    </message>
    <message>
        <source>Login with Facebook</source>
        <translation>Se connecter avec Facebook</translation>
    </message>
    <message>
        <source>The chosen camera is not connected; %1 is used instead.</source>
        <translation>La caméra choisie n’est pas branchée ; « %1 » est utilisée à la place.</translation>
    </message>
    <message>
        <source>The chosen microphone is not connected; %1 is used instead.</source>
        <translation>Le micro choisi n’est pas branché ; « %1 » est utilisé à la place.</translation>
    </message>
    <message>
        <source>The chosen camera is not connected, and there is no other.</source>
        <translation>La caméra choisie n’est pas branchée, et il n’y en a pas d’autre.</translation>
    </message>
    <message>
        <source>The chosen microphone is not connected, and there is no other.</source>
        <translation>Le micro choisi n’est pas branché, et il n’y en a pas d’autre.</translation>
    </message>
    <message>
        <source>Device not found</source>
        <translation>Appareil introuvable</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Activé</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>%1 s</source>
        <extracomment>The self-timer&apos;s delay, in seconds.</extracomment>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Par défaut</translation>
    </message>
    <message>
        <source>Mirror preview</source>
        <translation>Aperçu en miroir</translation>
    </message>
    <message>
        <source>Self-timer</source>
        <translation>Retardateur</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Caméra</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Micro</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualité</translation>
    </message>
    <message>
        <source>None</source>
        <comment>camera</comment>
        <extracomment>No camera at all.</extracomment>
        <translation>Aucune</translation>
    </message>
    <message>
        <source>None</source>
        <comment>microphone</comment>
        <extracomment>No microphone at all.</extracomment>
        <translation>Aucun</translation>
    </message>
</context>
<context>
    <name>UndoNotice</name>
    <message>
        <source>Undo</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>VideoViewController</name>
    <message>
        <source>Record</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Drunkenness</source>
        <translation>Ivresse</translation>
    </message>
    <message>
        <source>Close camera</source>
        <translation>Fermer la caméra</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Échap</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Arrêter l’enregistrement</translation>
    </message>
    <message>
        <source>Recording stopped</source>
        <translation>Enregistrement interrompu</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Resume recording</source>
        <translation>Reprendre l’enregistrement</translation>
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
        <translation>Espace</translation>
    </message>
    <message>
        <source>Space left: %1</source>
        <translation>Espace restant : %1</translation>
    </message>
    <message>
        <source>Device not found</source>
        <translation>Appareil introuvable</translation>
    </message>
    <message>
        <source>The chosen camera and microphone are not connected; the defaults are used instead.</source>
        <translation>La caméra et le micro choisis ne sont pas branchés ; les appareils par défaut sont utilisés à la place.</translation>
    </message>
    <message>
        <source>The chosen camera is not connected; the default is used instead.</source>
        <translation>La caméra choisie n’est pas branchée ; la caméra par défaut est utilisée à la place.</translation>
    </message>
    <message>
        <source>The chosen microphone is not connected; the default is used instead.</source>
        <translation>Le micro choisi n’est pas branché ; le micro par défaut est utilisé à la place.</translation>
    </message>
    <message>
        <source>No camera was found.</source>
        <translation>Aucune caméra n’a été trouvée.</translation>
    </message>
    <message>
        <source>The camera gives no picture.</source>
        <translation>La caméra ne donne aucune image.</translation>
    </message>
    <message>
        <source>The camera is no longer available.</source>
        <translation>La caméra n’est plus disponible.</translation>
    </message>
    <message>
        <source>The storage is full.</source>
        <translation>Le stockage est plein.</translation>
    </message>
    <message>
        <source>The movie could not be written further (%1).</source>
        <translation>Le film n’a pas pu être écrit plus loin (%1).</translation>
    </message>
    <message>
        <source>Nothing of this recording could be kept.</source>
        <translation>Rien de cet enregistrement n’a pu être conservé.</translation>
    </message>
    <message>
        <source>Less than a second of the recording was saved to your videos.</source>
        <translation>Moins d’une seconde de l’enregistrement a été enregistrée dans vos vidéos.</translation>
    </message>
    <message>
        <source>The first second of the recording was saved to your videos.</source>
        <translation>La première seconde de l’enregistrement a été enregistrée dans vos vidéos.</translation>
    </message>
    <message numerus="yes">
        <source>The first %n seconds of the recording were saved to your videos.</source>
        <translation>
            <numerusform>La première seconde de l’enregistrement a été enregistrée dans vos vidéos.</numerusform>
            <numerusform>Les %n premières secondes de l’enregistrement ont été enregistrées dans vos vidéos.</numerusform>
        </translation>
    </message>
    <message>
        <source>Recording without sound: no microphone was found.</source>
        <translation>Enregistrement sans son : aucun micro n’a été trouvé.</translation>
    </message>
    <message>
        <source>Storage is almost full: less than a minute of recording fits.</source>
        <translation>Le stockage est presque plein : il reste de la place pour moins d’une minute d’enregistrement.</translation>
    </message>
    <message>
        <source>Cancel self-timer</source>
        <translation>Annuler le retardateur</translation>
    </message>
    <message numerus="yes">
        <source>Recording in %n seconds</source>
        <translation>
            <numerusform>Enregistrement dans %n seconde</numerusform>
            <numerusform>Enregistrement dans %n secondes</numerusform>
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
        <translation>Espace lit et met en pause, Gauche et Droite sautent de 5 secondes, F passe en plein écran ou en sort</translation>
    </message>
    <message>
        <source>Check out this video I made with Vantory</source>
        <translation>Regarde cette vidéo que j’ai faite avec Vantory</translation>
    </message>
</context>
<context>
    <name>facebook::Client</name>
    <message>
        <source>Facebook sharing is not available in this version</source>
        <translation>Le partage sur Facebook n’est pas disponible dans cette version</translation>
    </message>
    <message>
        <source>The Facebook login address must use HTTPS.</source>
        <translation>L’adresse de connexion à Facebook doit utiliser HTTPS.</translation>
    </message>
    <message>
        <source>The web browser could not be opened for the Facebook login.</source>
        <translation>Le navigateur web n’a pas pu être ouvert pour la connexion à Facebook.</translation>
    </message>
</context>
<context>
    <name>facebook::Session</name>
    <message>
        <source>The session was replaced</source>
        <translation>La session a été remplacée</translation>
    </message>
    <message>
        <source>The Facebook session is not open</source>
        <translation>La session Facebook n’est pas ouverte</translation>
    </message>
    <message>
        <source>Another Facebook login is in progress</source>
        <translation>Une autre connexion à Facebook est déjà en cours</translation>
    </message>
    <message>
        <source>The session was closed</source>
        <translation>La session a été fermée</translation>
    </message>
    <message>
        <source>The permission was not granted</source>
        <translation>L’autorisation n’a pas été accordée</translation>
    </message>
    <message>
        <source>The permission request was not completed</source>
        <translation>La demande d’autorisation n’a pas abouti</translation>
    </message>
</context>
<context>
    <name>media::MoviePlayer</name>
    <message>
        <source>This movie cannot be played.</source>
        <translation>Ce film ne peut pas être lu.</translation>
    </message>
    <message>
        <source>%1 (F)</source>
        <translation>%1 (F)</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Plein écran</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Position (Left, Right: 5 seconds)</source>
        <extracomment>The keys of the position slider.</extracomment>
        <translation>Position (Gauche, Droite : 5 secondes)</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Lire</translation>
    </message>
    <message>
        <source>%1 (Space)</source>
        <extracomment>A tooltip: Play or Pause, then its key.</extracomment>
        <translation>%1 (Espace)</translation>
    </message>
    <message>
        <source>Exit Full Screen</source>
        <translation>Quitter le plein écran</translation>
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
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Échap</translation>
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
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Partager</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Nouveau</translation>
    </message>
    <message>
        <source>Reply</source>
        <translation>Répondre</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Lire</translation>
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
        <translation>Retour</translation>
    </message>
    <message>
        <source>Escape, Alt+Left</source>
        <translation>Échap, Alt+Gauche</translation>
    </message>
</context>
<context>
    <name>ui::Slider</name>
    <message>
        <source>%1: %2 of 10</source>
        <extracomment>A slider read aloud: its name, then its position in tenths.</extracomment>
        <translation>%1 : %2 sur 10</translation>
    </message>
</context>
<context>
    <name>ui::SystemActivities</name>
    <message>
        <source>Save to Files</source>
        <translation>Enregistrer dans Fichiers</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Enregistrement…</translation>
    </message>
    <message>
        <source>Saving... %1%</source>
        <translation>Enregistrement… %1 %</translation>
    </message>
    <message>
        <source>Open With</source>
        <translation>Ouvrir avec</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Movies (*.m4v *.mp4 *.mov)</source>
        <translation>Films (*.m4v *.mp4 *.mov)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Saved to Files in %1</source>
        <translation>Enregistré dans %1</translation>
    </message>
    <message>
        <source>Not Saved</source>
        <translation>Non enregistré</translation>
    </message>
    <message>
        <source>The movie could not be saved in %1: %2</source>
        <translation>Le film n’a pas pu être enregistré dans %1 : %2</translation>
    </message>
    <message>
        <source>Cannot Open</source>
        <translation>Ouverture impossible</translation>
    </message>
    <message>
        <source>No program on this computer could open the movie.</source>
        <translation>Aucun programme de cet ordinateur n’a pu ouvrir le film.</translation>
    </message>
    <message>
        <source>Cannot Write Mail</source>
        <translation>Impossible d’écrire un e-mail</translation>
    </message>
    <message>
        <source>The mail program could not be opened with the movie attached.</source>
        <translation>Le programme de messagerie n’a pas pu être ouvert avec le film en pièce jointe.</translation>
    </message>
</context>
<context>
    <name>ui::TableView</name>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
</context>
<context>
    <name>ui::TableViewCell</name>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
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
