/* The plug-in is the api library whole (and what it uses); the export map decides what is visible. */
